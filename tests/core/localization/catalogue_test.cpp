// The merged catalogue and the word table derived from it.
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include "core/localization/catalogue_tables.h"
#include "core/localization/localization.h"
#include "support/canvas_helpers.h"

namespace {

// English is left out because the keys themselves are the English text and it has no table of its
// own.
QStringList catalogue_codes() {
    QStringList codes;
    for (const auto& language : ov::LANGUAGES) {
        if (language.code != QLatin1String("en")) codes << language.code;
    }
    return codes;
}

// The other languages share 124 keys; Hindi adds the four named here and reaches 128. A new key
// has to be translated in each language, and the counts raised with it.
TEST(Catalogue, HoldsEveryKeyInEveryLanguageAndFourMoreInHindi) {
    const QSet<QString> hindi_only{QStringLiteral("Frame"), QStringLiteral("Fill Brush"),
                                   QStringLiteral("Tablet response"), QStringLiteral("Tool Strip")};
    // Hindi holds the largest set of keys, so it serves as the reference for the other tables.
    const ov::TranslationTable& hindi = ov::translations(QStringLiteral("hi"));
    EXPECT_EQ(hindi.size(), 128);
    for (const QString& code : catalogue_codes()) {
        SCOPED_TRACE(code.toStdString());
        const ov::TranslationTable& table = ov::translations(code);
        EXPECT_EQ(table.size(), code == QLatin1String("hi") ? 128 : 124);
        for (auto it = hindi.cbegin(); it != hindi.cend(); ++it) {
            // Hindi does contain the four extra keys, so the check below would fail on its own
            // table.
            if (code == QLatin1String("hi")) break;
            // Together with the size this fixes the key set exactly: of the 128 keys visited four
            // must be absent, and the 124 present leave no room for an unknown one.
            EXPECT_EQ(table.contains(it.key()), !hindi_only.contains(it.key())) << it.key().toStdString();
        }
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            EXPECT_FALSE(it.value().trimmed().isEmpty()) << it.key().toStdString();
            // The program's name must stand untranslated inside a translated text.
            if (it.key().contains(QLatin1String("Ombrevale 2D"))) {
                EXPECT_TRUE(it.value().contains(QLatin1String("Ombrevale 2D"))) << it.value().toStdString();
            }
        }
    }
    EXPECT_TRUE(ov::translations(QStringLiteral("en")).isEmpty());
}

TEST(Catalogue, KeysStandInOnePartialTableExceptDeleteWhichAgrees) {
    // Holds pointers to the rows, not copies, so the rows must stay in place while the tables are
    // walked.
    QHash<QString, const ov::catalogue::Row*> seen;
    for (const auto& table : ov::catalogue::partial_tables()) {
        QSet<QString> in_this_table;
        for (const ov::catalogue::Row& row : table) {
            EXPECT_FALSE(in_this_table.contains(row.key)) << "twice in one table: " << row.key.toStdString();
            in_this_table.insert(row.key);
            // The lookup gives a null pointer for a key not met before, so only a repeated key
            // enters this branch.
            if (const ov::catalogue::Row* earlier = seen.value(row.key)) {
                EXPECT_EQ(row.key, QStringLiteral("Delete"));
                EXPECT_EQ(row.values, earlier->values) << row.key.toStdString();
            }
            seen.insert(row.key, &row);
        }
    }
}

// Some German words equal their English keys. They are listed because an absent key would give an
// empty string, which shows that "Export" or "Zoom" has a row of its own.
TEST(Catalogue, TellingRows) {
    struct Case {
        const char* code;
        QString key;
        QString value;
    };
    const Case cases[] = {
        {"de", QStringLiteral("File"), QStringLiteral("Datei")},
        {"ja", QStringLiteral("File"), QStringLiteral("ファイル")},
        {"fr", QStringLiteral("Interface Language"), QStringLiteral("Langue de l'interface")},
        {"de", QStringLiteral("About Ombrevale 2D"), QStringLiteral("Über Ombrevale 2D")},
        {"de", QStringLiteral("Export"), QStringLiteral("Export")},
        {"de", QStringLiteral("System"), QStringLiteral("System")},
        {"de", QStringLiteral("Text"), QStringLiteral("Text")},
        {"de", QStringLiteral("Zoom"), QStringLiteral("Zoom")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ov::translations(QString::fromLatin1(c.code)).value(c.key), c.value)
            << c.code << " " << c.key.toStdString();
    }
    for (const QString& key : {QStringLiteral("Lottie JSON"), QStringLiteral("WebGL HTML5")}) {
        int same = 0;
        // The comparison adds 1 for each language that keeps the name as it is. An absent key
        // gives an empty string and adds nothing.
        for (const QString& code : catalogue_codes()) same += ov::translations(code).value(key) == key;
        EXPECT_EQ(same, 8) << key.toStdString();
    }
}

// Keys of several words, such as "Tool Strip", stay out of the word table. "Frame" appears only
// for Hindi, the one language whose catalogue has it.
TEST(Catalogue, WordTableKeepsSingleAsciiWords) {
    const QStringList expected{
        "Animation", "Appearance",  "Apply",    "Blend", "Brush",   "Canvas",    "Colour",     "Copy",
        "Creative",  "Dark",        "Delete",   "Edit",  "Eraser",  "Export",    "Eyedropper", "File",
        "Fill",      "Gradient",    "Guides",   "Hand",  "Help",    "Import",    "Layers",     "Light",
        "New",       "Next",        "Opacity",  "Open",  "Paste",   "Pencil",    "Pick",       "Play",
        "Playback",  "Preferences", "Previous", "Redo",  "Refresh", "Save",      "Select",     "Shape",
        "Size",      "Symmetry",    "System",   "Text",  "Theme",   "Tolerance", "Tool",       "Tools",
        "Transform", "Transparent", "Undo",     "View",  "Window",  "Zoom"};
    // Stops the test at once if the list above was edited by mistake, before each language reports
    // the same difference.
    ASSERT_EQ(expected.size(), 54);
    for (const QString& code : catalogue_codes()) {
        SCOPED_TRACE(code.toStdString());
        const ov::TranslationTable& words = ov::word_translations(code);
        QStringList keys = words.keys();
        keys.sort();
        QStringList want = expected;
        if (code == QLatin1String("hi")) want << QStringLiteral("Frame");
        // Sorted after "Frame" is appended, since both lists must be in the same order to compare
        // equal.
        want.sort();
        EXPECT_EQ(keys, want);
        // The word table may not carry a translation of its own: each value must match the full
        // catalogue.
        for (const QString& key : keys) EXPECT_EQ(words.value(key), ov::translations(code).value(key));
    }
    EXPECT_TRUE(ov::word_translations(QStringLiteral("en")).isEmpty());
}

}  // namespace
