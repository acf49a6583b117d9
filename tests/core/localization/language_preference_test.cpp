// Where the start-up language comes from, and how a choice is saved.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "core/localization/localization.h"
#include "support/canvas_helpers.h"

namespace {

// Checks how the start-up language is found and how a choice is saved. Loading asks a --language=
// argument, then the "language" key of the store, then a list of text files, then the locale name,
// and normalises the first answer; a code found in a file is also copied into the store. Saving
// puts the normalised code into the store and into one file. Folders, arguments and locale arrive
// through ov::LanguageEnvironment, so the tests point them at a temporary directory and stay
// independent of the machine's own settings.
class LanguagePreference : public ::testing::Test {
protected:
    // Declared before settings so that it is destroyed after it: QSettings may still write its
    // file in its destructor, and the directory must exist until then.
    QTemporaryDir temp;
    std::unique_ptr<QSettings> settings;
    ov::LanguageEnvironment env;

    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        settings = std::make_unique<QSettings>(temp.filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
        // The three folders are only named here, not created. A load therefore finds no file until
        // a test writes one, and a save has to create the folder itself.
        env.appdata = temp.filePath(QStringLiteral("roaming"));
        env.local_appdata = temp.filePath(QStringLiteral("local"));
        env.executable_dir = temp.filePath(QStringLiteral("bin"));
        // "C" normalises to "en", so the locale adds no other language to tests that use env.
        env.locale_name = QStringLiteral("C");
    }

    QString file_in(const QString& base) const { return base + QStringLiteral("/Ombrevale/interface_language.txt"); }
    // Beside the executable the file lies directly in the folder, without the Ombrevale subfolder
    // used for the other two.
    QString exe_file() const { return env.executable_dir + QStringLiteral("/interface_language.txt"); }

    // Creates the parent folders first, since the fixture leaves them out. A failed ASSERT here
    // returns from this helper and not from the calling test. The file is closed, and so flushed,
    // when the helper returns.
    static void write(const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened gives nullopt, which keeps "was not written" apart from "was
    // written empty".
    static std::optional<QByteArray> read(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    }
};

struct LoadCase {
    const char* name;
    QStringList arguments;
    // nullopt leaves the key out of the store. A blank string is a different case, because the key
    // then exists and is passed over for its content.
    std::optional<QString> stored;
    // Raw bytes rather than text, so that rows can hold line ends, a byte order mark or invalid
    // UTF-8.
    std::optional<QByteArray> appdata_file;
    std::optional<QByteArray> local_file;
    std::optional<QByteArray> exe_file;
    QString locale;
    const char* expected;
    std::optional<QString> stored_after;  // nullopt: the key stays absent
};

// Blank and unknown are treated differently. A blank store value or file is passed over, as is a
// file with invalid UTF-8, but unknown text counts as an answer and gives English: a stored "xx"
// ends the search although a file says "de". The switch is stricter still, since an empty
// "--language=" already decides for English.
TEST_F(LanguagePreference, FirstSourceThatAnswersWins) {
    const QString none;
    // The last column follows one rule: an answer from a file is written to the store, here
    // replacing even a blank value, while the switch and the locale leave the store alone. A
    // stored "xx" is likewise kept as it is, although "en" is returned.
    const LoadCase cases[] = {
        {"switch beats the store",
         {"--other", "--language=pt-BR"},
         QStringLiteral("de"),
         {},
         {},
         {},
         none,
         "pt",
         QStringLiteral("de")},
        {"empty switch gives English",
         {"--language="},
         QStringLiteral("de"),
         QByteArray("fr"),
         {},
         {},
         QStringLiteral("de_DE"),
         "en",
         QStringLiteral("de")},
        {"first switch decides", {"--language=fr", "--language=de"}, {}, {}, {}, {}, none, "fr", std::nullopt},
        {"store beats the files",
         {"--languages"},
         QStringLiteral("ja"),
         QByteArray("de"),
         {},
         {},
         none,
         "ja",
         QStringLiteral("ja")},
        {"unknown stored code skips files and locale",
         {},
         QStringLiteral("xx"),
         QByteArray("de"),
         {},
         {},
         QStringLiteral("fr_FR"),
         "en",
         QStringLiteral("xx")},
        {"blank store falls through to the files",
         {},
         QStringLiteral("  "),
         QByteArray("de"),
         {},
         {},
         none,
         "de",
         QStringLiteral("de")},
        {"roaming file before local file",
         {},
         {},
         QByteArray("fr"),
         QByteArray("de"),
         {},
         none,
         "fr",
         QStringLiteral("fr")},
        {"local file when roaming has none", {}, {}, {}, QByteArray("de"), {}, none, "de", QStringLiteral("de")},
        {"blank file is skipped", {}, {}, QByteArray(" \n\t"), QByteArray("ko"), {}, none, "ko", QStringLiteral("ko")},
        {"invalid UTF-8 is skipped",
         {},
         {},
         QByteArray("\xff\xfe\xfa"),
         QByteArray("ru"),
         {},
         none,
         "ru",
         QStringLiteral("ru")},
        {"language name in a file", {}, {}, QByteArray("  German\r\n"), {}, {}, none, "de", QStringLiteral("de")},
        {"unknown file text gives English and is stored",
         {},
         {},
         QByteArray("Klingon"),
         QByteArray("de"),
         {},
         none,
         "en",
         QStringLiteral("en")},
        {"file beside the executable", {}, {}, {}, {}, QByteArray("zh-CN"), none, "zh_CN", QStringLiteral("zh_CN")},
        {"UTF-8 byte order mark", {}, {}, QByteArray("\xef\xbb\xbfhi"), {}, {}, none, "hi", QStringLiteral("hi")},
        {"system locale last", {}, {}, {}, {}, {}, QStringLiteral("de_DE"), "de", std::nullopt},
        {"traditional Chinese locale", {}, {}, {}, {}, {}, QStringLiteral("zh_TW"), "en", std::nullopt},
        {"simplified Chinese locale", {}, {}, {}, {}, {}, QStringLiteral("zh_CN"), "zh_CN", std::nullopt},
        {"C locale", {}, {}, {}, {}, {}, QStringLiteral("C"), "en", std::nullopt},
    };
    int n = 0;
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New folders for each row, so that a file written for one row cannot answer in the next.
        QTemporaryDir dir;
        ov::LanguageEnvironment e;
        e.arguments = c.arguments;
        e.appdata = dir.filePath(QStringLiteral("roaming"));
        e.local_appdata = dir.filePath(QStringLiteral("local"));
        e.executable_dir = dir.filePath(QStringLiteral("bin"));
        e.locale_name = c.locale;
        if (c.appdata_file) write(file_in(e.appdata), *c.appdata_file);
        if (c.local_file) write(file_in(e.local_appdata), *c.local_file);
        if (c.exe_file) write(e.executable_dir + QStringLiteral("/interface_language.txt"), *c.exe_file);
        // The number gives each row its own store file; with a shared name, a key from an earlier
        // row would still be present.
        QSettings store(temp.filePath(QStringLiteral("case%1.ini").arg(n++)), QSettings::IniFormat);
        if (c.stored) store.setValue(QStringLiteral("language"), *c.stored);
        EXPECT_EQ(ov::load_language_preference(&store, e), QString::fromLatin1(c.expected));
        if (c.stored_after)
            EXPECT_EQ(store.value(QStringLiteral("language")).toString(), *c.stored_after);
        else
            EXPECT_FALSE(store.contains(QStringLiteral("language")));
    }
}

// The list order is also the search order. An empty folder name must drop its candidate, or the
// joined path would begin at the root of the file system.
TEST_F(LanguagePreference, FilesAreCandidatesOnlyWhereTheirFolderIsKnown) {
    EXPECT_EQ(ov::language_file_candidates(env),
              (QStringList{file_in(env.appdata), file_in(env.local_appdata), exe_file()}));
    ov::LanguageEnvironment bare = env;
    bare.appdata.clear();
    bare.local_appdata.clear();
    EXPECT_EQ(ov::language_file_candidates(bare), QStringList{exe_file()});
    bare.executable_dir.clear();
    EXPECT_TRUE(ov::language_file_candidates(bare).isEmpty());
}

TEST_F(LanguagePreference, WorksWithoutAStore) {
    write(file_in(env.local_appdata), "fr");
    // The roaming file does not exist, so the search goes on to the local one. A null store is
    // accepted by both load and save.
    EXPECT_EQ(ov::load_language_preference(nullptr, env), QStringLiteral("fr"));
    EXPECT_EQ(ov::save_language_preference(QStringLiteral("de_DE"), nullptr, env), QStringLiteral("de"));
    // The save creates the roaming file and does not touch the local one, which still holds "fr".
    // The roaming file comes first in the search, so the new choice wins at the next load.
    EXPECT_EQ(read(file_in(env.appdata)), QByteArray("de"));
}

TEST_F(LanguagePreference, SaveStoresAndWritesTheBareCodeToTheFirstWritableFile) {
    // The code is normalised once for all uses: "pt-BR" appears as "pt" in the return value, the
    // file and the store.
    EXPECT_EQ(ov::save_language_preference(QStringLiteral("pt-BR"), settings.get(), env), QStringLiteral("pt"));
    EXPECT_EQ(read(file_in(env.appdata)), QByteArray("pt"));
    EXPECT_EQ(read(file_in(env.local_appdata)), std::nullopt) << "stops after the first file written";
    EXPECT_EQ(read(exe_file()), std::nullopt);
    // Synced: a fresh reader of the file sees the code.
    QSettings reread(settings->fileName(), QSettings::IniFormat);
    EXPECT_EQ(reread.value(QStringLiteral("language")).toString(), QStringLiteral("pt"));
    EXPECT_EQ(ov::load_language_preference(&reread, env), QStringLiteral("pt"));

    // A roaming folder that cannot be created moves the file to the local one.
    ov::LanguageEnvironment blocked = env;
    blocked.appdata = temp.filePath(QStringLiteral("roaming-file"));
    // An ordinary file now stands where a folder is needed, so the Ombrevale subfolder cannot be
    // created below it.
    write(blocked.appdata, "not a folder");
    // An unknown code is saved as "en" and replaces the "pt" stored above. The local file was
    // absent until now, so its content must come from this call.
    EXPECT_EQ(ov::save_language_preference(QStringLiteral("xx"), settings.get(), blocked), QStringLiteral("en"));
    EXPECT_EQ(read(file_in(env.local_appdata)), QByteArray("en"));
    EXPECT_EQ(settings->value(QStringLiteral("language")).toString(), QStringLiteral("en"));

    // Without the two folders the executable's file is the first candidate.
    ov::LanguageEnvironment bare = env;
    bare.appdata.clear();
    bare.local_appdata.clear();
    ov::save_language_preference(QStringLiteral("ar"), nullptr, bare);
    EXPECT_EQ(read(exe_file()), QByteArray("ar"));
}

// A save tries no more than two candidates. The limit goes by position and not by folder: in the
// test above the executable's file was written because it came first in the list. When neither
// attempt works, the code is still stored and returned.
TEST_F(LanguagePreference, SaveNeverReachesTheThirdCandidate) {
    write(env.appdata, "file");
    write(env.local_appdata, "file");
    EXPECT_EQ(ov::save_language_preference(QStringLiteral("ko"), settings.get(), env), QStringLiteral("ko"));
    EXPECT_EQ(read(exe_file()), std::nullopt);
    EXPECT_EQ(settings->value(QStringLiteral("language")).toString(), QStringLiteral("ko"));
}

}  // namespace
