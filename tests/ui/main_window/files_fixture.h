#pragma once
// A never-shown workspace window whose dialogs are answered by a fake, whose
// further windows stay unshown, and whose playback has a silent player; with
// helpers that write image, JPEG and WAV files into the temporary folder.

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <memory>
#include <vector>

#include "core/playback/media_player_port.h"
#include "core/playback/playback_controller.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/history_fixture.h"
#include "support/image_assert.h"
#include "ui/main_window/transfer_rules.h"

namespace ov::test {

// A player that loads nothing and makes no sound.
class SilentPlayer : public MediaPlayerPort {
public:
    using MediaPlayerPort::MediaPlayerPort;
    qint64 position() const override { return _position; }
    qint64 duration() const override { return 0; }
    void set_position(qint64 ms) override { _position = ms; }
    void play() override { _state = QMediaPlayer::PlayingState; }
    void pause() override { _state = QMediaPlayer::PausedState; }
    void stop() override { _state = QMediaPlayer::StoppedState; }
    QMediaPlayer::PlaybackState playback_state() const override { return _state; }
    QMediaPlayer::MediaStatus media_status() const override { return QMediaPlayer::NoMedia; }
    QString error_string() const override { return {}; }
    void set_source(const QUrl& source) override { sources.push_back(source); }
    bool has_audio_output() const override { return false; }

    std::vector<QUrl> sources;

private:
    qint64 _position = 0;
    QMediaPlayer::PlaybackState _state = QMediaPlayer::StoppedState;
};

// The rectangle of pixels with any alpha; empty for a transparent image.
inline QRect alpha_bounds(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

inline QImage filled_image(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A JPEG with an Exif block saying "rotate 90 degrees clockwise to view"
// (orientation 6) right after its start marker.
inline QByteArray jpeg_with_orientation_6(const QImage& image) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 95);
    static const char exif[] =
        "\xFF\xE1\x00\x22"
        "Exif\x00\x00"
        "MM\x00\x2A\x00\x00\x00\x08"
        "\x00\x01"
        "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
        "\x00\x00\x00\x00";
    jpeg.insert(2, QByteArray(exif, sizeof(exif) - 1));
    return jpeg;
}

// A small PNG whose header claims `width` x `height` pixels, with a valid
// header checksum, so only the size tells it apart.
inline QByteArray png_claiming_size(quint32 width, quint32 height) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    filled_image(4, 4, Qt::red).save(&buffer, "PNG");
    // Signature (8), IHDR length (4) and type (4), then width and height.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char((width >> (24 - 8 * i)) & 0xFF);
        png[20 + i] = char((height >> (24 - 8 * i)) & 0xFF);
    }
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= quint8(png[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) png[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return png;
}

// A short 16-bit mono PCM WAV.
inline QByteArray wav_bytes(int samples = 800) {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 payload = quint32(samples) * 2;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + payload);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << payload;
    for (int i = 0; i < samples; ++i) out << qint16((i % 40 - 20) * 600);
    return data;
}

// A clipboard of this process alone.
class InProcessClipboard : public TransferClipboard {
public:
    void set(std::unique_ptr<QMimeData> payload) override { _payload = std::move(payload); }
    const QMimeData* payload() const override { return _payload.get(); }
    void set_image(const QImage& image) {
        auto mime = std::make_unique<QMimeData>();
        mime->setImageData(image);
        set(std::move(mime));
    }
    void set_text(const QString& text) {
        auto mime = std::make_unique<QMimeData>();
        mime->setText(text);
        set(std::move(mime));
    }

private:
    std::unique_ptr<QMimeData> _payload;
};

class FilesWindowTest : public HistoryWindowTest {
public:
    void SetUp() override {
        _previous_presenter = set_workspace_window_presenter([](QWidget&) {});
        _previous_clipboard = set_transfer_clipboard(&clipboard);
        HistoryWindowTest::SetUp();
        auto seam = std::make_unique<FakeDialogSeam>();
        fake = seam.get();
        w().set_dialog_seam(std::move(seam));
        w().playback->set_player_factory([](QObject* parent) { return new SilentPlayer(parent); });
        AppContext::instance()._ombrevale_workspace_windows = {&w()};
        if (w()._status_bar) {
            QObject::connect(w()._status_bar, &QStatusBar::messageChanged, [this](const QString& text) {
                if (!text.isEmpty()) posted << text;
            });
        }
    }
    void TearDown() override {
        for (MainWindow* window : spawned()) delete window;
        HistoryWindowTest::TearDown();
        set_workspace_window_presenter(std::move(_previous_presenter));
        set_frame_media_import(nullptr);
        set_transfer_clipboard(_previous_clipboard);
    }

    // The windows opened by the test, oldest first.
    std::vector<MainWindow*> spawned() const {
        std::vector<MainWindow*> out;
        for (const QPointer<MainWindow>& window : MainWindow::_workspace_windows()) {
            if (window && window != _window.get()) out.push_back(window);
        }
        return out;
    }

    static QString status_of(MainWindow& window) {
        return window._status_bar ? window._status_bar->currentMessage() : QString();
    }

    QString write_image(const QString& name, const QImage& image) const {
        const QString path = folders.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path)) << name.toStdString();
        return path;
    }
    QString write_file(const QString& name, const QByteArray& bytes) const {
        const QString path = folders.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
        file.write(bytes);
        return path;
    }

    // The drawing of the layer at the current frame; null when it holds none.
    QImage drawing_of(const QString& layer_id) {
        ImageHandle image = scene().display_image(scene().current_frame, layer_id);
        return image ? *image : QImage();
    }
    Layer& top_layer() { return *scene().layers.back(); }

    FakeDialogSeam* fake = nullptr;
    InProcessClipboard clipboard;
    // Every status text the window posted, in order.
    QStringList posted;

private:
    WorkspaceWindowPresenter _previous_presenter;
    TransferClipboard* _previous_clipboard = nullptr;
};

}  // namespace ov::test
