// normalize_language, translate and the combo-box source helpers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>

#include "core/localization/localization.h"
#include "support/canvas_helpers.h"

namespace {

// Checks the text-level functions: language codes are normalised, single strings are translated,
// and combo-box items are read and selected by their source text. Two of the tests run a table of
// inputs and expected outputs, then loop over ov::LANGUAGES, so a language added there is covered
// without a new row. The combo test is one sequence on a single box, where later steps rely on the
// role data and the current index left by earlier ones.
TEST(NormalizeLanguage, MapsCodesLocalesAndNames) {
    // Letter case and the choice between "-" and "_" do not matter, and a region is dropped, so
    // "de_DE" gives "de". Chinese is the exception: bare "zh", the CN region and the English name
    // give "zh_CN", while "zh_TW", "zh_SG" and "zh-Hans" give "en". Unknown, null and empty input
    // falls back to "en". English language names are accepted but "Deutsch" is not.
    const std::pair<QString, const char*> cases[] = {
        {QStringLiteral("pt-BR"), "pt"},      {QStringLiteral("PT_br"), "pt"},    {QStringLiteral("ES"), "es"},
        {QStringLiteral("zh-CN"), "zh_CN"},   {QStringLiteral("ZH_CN"), "zh_CN"}, {QStringLiteral("zh_cn"), "zh_CN"},
        {QStringLiteral("zh"), "zh_CN"},      {QStringLiteral("zh_TW"), "en"},    {QStringLiteral("zh_SG"), "en"},
        {QStringLiteral("zh-Hans"), "en"},    {QStringLiteral("Deutsch"), "en"},  {QString(), "en"},
        {QStringLiteral(""), "en"},           {QStringLiteral("  fr \n"), "fr"},  {QStringLiteral("de_DE"), "de"},
        {QStringLiteral("German"), "de"},     {QStringLiteral("bangla"), "bn"},   {QStringLiteral("BENGALI"), "bn"},
        {QStringLiteral("Chinese"), "zh_CN"}, {QStringLiteral("arabic"), "ar"},   {QStringLiteral("ar-EG"), "ar"},
        {QStringLiteral("xx"), "en"},         {QStringLiteral("C"), "en"},        {QStringLiteral("hi_IN"), "hi"},
        {QStringLiteral("en_US"), "en"},      {QStringLiteral("ja"), "ja"},       {QStringLiteral("korean"), "ko"},
    };
    for (const auto& [value, code] : cases) {
        EXPECT_EQ(ov::normalize_language(value), QString::fromLatin1(code)) << '"' << value.toStdString() << '"';
    }
    // A listed code must come back unchanged, "zh_CN" with its mixed case included, or a
    // normalised code would change when normalised again.
    for (const auto& language : ov::LANGUAGES) EXPECT_EQ(ov::normalize_language(language.code), language.code);
}

// One row of the table below. The code is passed on as written, so a row can use "xx" or "de-AT"
// to show that translate normalises it.
struct TranslateCase {
    const char* name;
    QString text;
    const char* code;
    QString expected;
};

// A text with an entry of its own is replaced whole. Otherwise its words are looked up one by one
// and those without an entry stay, so "Open Workspace" becomes "Ouvrir Workspace" in French. Case
// is ignored in the lookup, but the result has the table's spelling: "FILE" and "file" both give
// "Fichier".
TEST(Translate, ExactEntryThenWordTokens) {
    const QString splash_subtitle = QStringLiteral("Professional 2D Animation Software  |  Version 3.4.298");
    // Token limits decide many rows. A digit, underscore or non-ASCII letter touching a word keeps
    // it untranslated: in Hindi "Frame 12" changes but "Frame2" does not. An ampersand or hyphen
    // between letters joins them, so "Save&Exit" stays, while at the end it is left outside:
    // "Play&" gives "Lire&".
    const TranslateCase cases[] = {
        {"exact entry", QStringLiteral("Interface Language"), "fr", QStringLiteral("Langue de l'interface")},
        {"exact entry wins over words", QStringLiteral("Frame Clipboard"), "hi", QStringLiteral("फ़्रेम क्लिपबोर्ड")},
        {"frame is a word in Hindi only", QStringLiteral("Frame 12"), "hi", QStringLiteral("फ़्रेम 12")},
        {"frame stays English elsewhere", QStringLiteral("Frame 12"), "fr", QStringLiteral("Frame 12")},
        {"fill brush word by word", QStringLiteral("Fill Brush"), "fr", QStringLiteral("Remplissage Pinceau")},
        {"fill brush own entry in Hindi", QStringLiteral("Fill Brush"), "hi", QStringLiteral("भराव ब्रश")},
        {"tool strip word by word", QStringLiteral("Tool Strip"), "de", QStringLiteral("Werkzeug Strip")},
        {"tool strip own entry in Hindi", QStringLiteral("Tool Strip"), "hi", QStringLiteral("उपकरण पट्टी")},
        {"tablet response has no words", QStringLiteral("Tablet response"), "fr", QStringLiteral("Tablet response")},
        {"tablet response in Hindi", QStringLiteral("Tablet response"), "hi", QStringLiteral("टैबलेट प्रतिक्रिया")},
        {"digit after letters", QStringLiteral("Frame2"), "hi", QStringLiteral("Frame2")},
        {"underscore after letters", QStringLiteral("File_A"), "fr", QStringLiteral("File_A")},
        {"ampersand joins one token", QStringLiteral("Save&Exit"), "fr", QStringLiteral("Save&Exit")},
        {"hyphen joins one token", QStringLiteral("Clean-Up"), "fr", QStringLiteral("Clean-Up")},
        {"trailing ampersand is not in the token", QStringLiteral("Play&"), "fr", QStringLiteral("Lire&")},
        {"trailing hyphen is not in the token", QStringLiteral("Open-"), "fr", QStringLiteral("Ouvrir-")},
        {"upper case token", QStringLiteral("FILE"), "fr", QStringLiteral("Fichier")},
        {"lower case token", QStringLiteral("file"), "fr", QStringLiteral("Fichier")},
        {"punctuation between tokens", QStringLiteral("File,Edit"), "de", QStringLiteral("Datei,Bearbeiten")},
        {"blanks around ampersand", QStringLiteral("copy & paste"), "fr", QStringLiteral("Copier & Coller")},
        {"non-ASCII letter touches the run", QStringLiteral("éFile"), "fr", QStringLiteral("éFile")},
        {"partly translated", QStringLiteral("Open Workspace"), "fr", QStringLiteral("Ouvrir Workspace")},
        {"subtitle in Spanish", splash_subtitle, "es",
         QStringLiteral("Professional 2D Animación Software  |  Version 3.4.298")},
        {"no ASCII letter", QStringLiteral("हिन्दी"), "fr", QStringLiteral("हिन्दी")},
        {"English has no entry", QStringLiteral("English"), "de", QStringLiteral("English")},
        {"digits only", QStringLiteral("12 / 120"), "fr", QStringLiteral("12 / 120")},
        {"empty text", QString(), "fr", QString()},
        {"English returns the source", QStringLiteral("File"), "en", QStringLiteral("File")},
        {"unknown code is English", QStringLiteral("File"), "xx", QStringLiteral("File")},
        {"code is normalised", QStringLiteral("File"), "de-AT", QStringLiteral("Datei")},
        {"product name kept", QStringLiteral("About Ombrevale 2D"), "de", QStringLiteral("Über Ombrevale 2D")},
    };
    for (const TranslateCase& c : cases) {
        EXPECT_EQ(ov::translate(c.text, QString::fromLatin1(c.code)), c.expected) << c.name;
    }
    for (const auto& language : ov::LANGUAGES) {
        EXPECT_TRUE(ov::translate(QString(), language.code).isEmpty());
        // A label must survive translation into its own language. English would return its source
        // in any case and prove nothing, so its label is tried in French.
        EXPECT_EQ(ov::translate(language.label, language.code == QLatin1String("en") ? "fr" : language.code),
                  language.label);
    }
}

TEST(ComboSource, ReadsRoleDataElseShownText) {
    QComboBox combo;
    EXPECT_EQ(ov::combo_source_text(&combo), QString()) << "empty combo";
    combo.addItems({QStringLiteral("Sombre"), QStringLiteral("Light"), QStringLiteral("Dark")});
    // Item 0 now shows "Sombre" but has the source "Dark", the same source as item 2, which has no
    // role data. The duplicate is needed for the first-match check below.
    combo.setItemData(0, QStringLiteral("Dark"), ov::ROLE_SOURCE_TEXT);
    // Adding items to an empty combo box selects the first one, so the selection has to be cleared
    // to test the call without an index.
    combo.setCurrentIndex(-1);
    EXPECT_EQ(ov::combo_source_text(&combo), QString()) << "nothing selected";
    EXPECT_EQ(ov::combo_source_text(&combo, 0), QStringLiteral("Dark"));
    EXPECT_EQ(ov::combo_source_text(&combo, 1), QStringLiteral("Light"));
    EXPECT_EQ(ov::combo_source_text(&combo, 3), QString());
    EXPECT_EQ(ov::combo_source_text(&combo, -1), QString());

    // Created after the selection was cleared, so the one change it counts is the move from -1 to
    // 0.
    QSignalSpy index_changes(&combo, &QComboBox::currentIndexChanged);
    EXPECT_TRUE(ov::set_combo_source_text(&combo, QStringLiteral("Dark")));
    EXPECT_EQ(combo.currentIndex(), 0) << "the first match from the top";
    EXPECT_EQ(ov::combo_source_text(&combo), QStringLiteral("Dark"));
    EXPECT_EQ(index_changes.count(), 1) << "signals stay live";
    // Role data hides the shown text: item 0 shows "Sombre" but can be found as "Dark" alone. A
    // failed search returns false and leaves the current index where it was.
    EXPECT_FALSE(ov::set_combo_source_text(&combo, QStringLiteral("Sombre")));
    EXPECT_FALSE(ov::set_combo_source_text(&combo, QString()));
    EXPECT_EQ(combo.currentIndex(), 0);
}

}  // namespace
