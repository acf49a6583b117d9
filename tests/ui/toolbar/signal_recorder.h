#pragma once
// Spies on every signal an object's own class declares (not its bases').

#include <QByteArray>
#include <QMetaMethod>
#include <QObject>
#include <QSignalSpy>
#include <QVariantList>
#include <memory>
#include <vector>

struct Emission {
    QByteArray name;
    QVariantList args;
};

class SignalRecorder {
public:
    explicit SignalRecorder(QObject* object) {
        const QMetaObject* meta = object->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                _spies.push_back({method.name(), std::make_unique<QSignalSpy>(object, method)});
        }
    }

    // The emissions since the last take, grouped by signal in declaration order.
    std::vector<Emission> take() {
        std::vector<Emission> out;
        for (auto& [name, spy] : _spies) {
            for (const QVariantList& args : *spy) out.push_back({name, args});
            spy->clear();
        }
        return out;
    }

private:
    struct Entry {
        QByteArray name;
        std::unique_ptr<QSignalSpy> spy;
    };
    std::vector<Entry> _spies;
};
