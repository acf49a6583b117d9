/*
 * Turns English interface texts into one of the catalogue languages, and loads and saves the
 * user's language choice. A pass started by apply_language walks an object tree; each visible text
 * goes through refresh_text, which compares what is shown with the records kept on the object and
 * then asks translate_in for the new value. translate_in looks for the whole text first and falls
 * back to single words. Both look-ups share one catalogue, built on first use and then only read.
 * Codes go through normalize_language before they select a table.
 */
#include "core/localization/localization.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSaveFile>
#include <QSettings>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolBox>
#include <QTreeWidget>
#include <QWidget>

#include "core/localization/catalogue_tables.h"

namespace ov {

// The order is part of the data: catalogue_index turns a position here into a catalogue column by
// subtracting one. "es" at position 3 reads column 2, so "en" must stay first and a moved entry
// needs the same move in every Row.
const std::array<LanguageOption, 12> LANGUAGES{{
    {QStringLiteral("en"), QStringLiteral("English")},
    {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
    {QStringLiteral("bn"), QStringLiteral("বাংলা")},
    {QStringLiteral("es"), QStringLiteral("Español")},
    {QStringLiteral("fr"), QStringLiteral("Français")},
    {QStringLiteral("de"), QStringLiteral("Deutsch")},
    {QStringLiteral("pt"), QStringLiteral("Português")},
    {QStringLiteral("ru"), QStringLiteral("Русский")},
    {QStringLiteral("ja"), QStringLiteral("日本語")},
    {QStringLiteral("ko"), QStringLiteral("한국어")},
    {QStringLiteral("zh_CN"), QStringLiteral("简体中文")},
    {QStringLiteral("ar"), QStringLiteral("العربية")},
}};

namespace {

// Shared by load_language_preference and save_language_preference; changing it would orphan
// choices already stored.
const char* const LANGUAGE_KEY = "language";
const char* const LANGUAGE_FILE = "interface_language.txt";

// Both arrays use the index from catalogue_index, and words[i] is a subset of full[i].
struct Catalogue {
    std::array<TranslationTable, catalogue::LANGUAGE_COUNT> full;
    std::array<TranslationTable, catalogue::LANGUAGE_COUNT> words;
};

// Kept to ASCII because the keys being matched are English words; QChar::isLetter would also
// accept letters of other scripts and let tokens start inside text that is already translated.
bool is_ascii_letter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool is_ascii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() > 0x7F) return false;
    }
    return true;
}

// Works in two steps: merge all partial tables per language, then derive the word tables. Deriving
// them during the merge could leave a word with a translation that a later table replaces.
Catalogue build_catalogue() {
    Catalogue result;
    for (const auto& table : catalogue::partial_tables()) {
        for (const catalogue::Row& row : table) {
            for (int i = 0; i < catalogue::LANGUAGE_COUNT; ++i) {
                // A null value leaves the translation from an earlier table in place. An empty
                // string that is not null is inserted and does replace it.
                if (!row.values[i].isNull()) result.full[i].insert(row.key, row.values[i]);
            }
        }
    }
    // The word table is taken from the merged catalogue, after the last merge.
    for (int i = 0; i < catalogue::LANGUAGE_COUNT; ++i) {
        for (auto it = result.full[i].cbegin(); it != result.full[i].cend(); ++it) {
            const QString& key = it.key();
            // One-letter keys are left out so that a lone letter in a longer text is not swapped.
            // "Open" would qualify, "Open file" would only be found as a whole text.
            if (key.size() > 1 && !key.contains(QLatin1Char(' ')) && is_ascii(key))
                result.words[i].insert(key, it.value());
        }
    }
    return result;
}

// The local static is built by the first caller and initialised once even with several threads.
// Callers may keep references and pointers into it, since nothing changes the tables afterwards.
const Catalogue& catalogue_tables() {
    static const Catalogue tables = build_catalogue();
    return tables;
}

// Index into the catalogue for a normalised code; -1 for English.
int catalogue_index(const QString& code) {
    // Starts at 1 to pass over "en", which has no column.
    for (int i = 1; i < int(LANGUAGES.size()); ++i) {
        if (LANGUAGES[i].code == code) return i - 1;
    }
    return -1;
}

// A word character: a letter or digit of any script, or "_".
bool is_word_at(const QString& text, qsizetype i) {
    // Positions before the start and past the end count as boundaries, so callers can ask about i
    // - 1 and end without checking the range.
    if (i < 0 || i >= text.size()) return false;
    const QChar c = text.at(i);
    if (c == QLatin1Char('_')) return true;
    // Letters outside the basic plane take two QChars. Either half is judged by the whole code
    // point, as a lone surrogate is never a letter by itself.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::isLetterOrNumber(QChar::surrogateToUcs4(c, text.at(i + 1)));
    if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
        return QChar::isLetterOrNumber(QChar::surrogateToUcs4(text.at(i - 1), c));
    return c.isLetterOrNumber();
}

// "&" and "-" may sit inside a token, so compounds such as "Drag-Drop" are looked up as one word.
bool is_token_char(QChar c) { return is_ascii_letter(c) || c == QLatin1Char('&') || c == QLatin1Char('-'); }

// Each run of ASCII letters gets its own capital, and any other character ends the run:
// "DRAG-drop" becomes "Drag-Drop".
QString title_case(const QString& token) {
    QString result = token;
    bool run_start = true;
    for (QChar& c : result) {
        if (is_ascii_letter(c)) {
            c = run_start ? c.toUpper() : c.toLower();
            run_start = false;
        } else {
            run_start = true;
        }
    }
    return result;
}

// Only the first character is raised: "DRAG-DROP" becomes "Drag-drop", where title_case gives
// "Drag-Drop".
QString capitalised(const QString& token) { return token.left(1).toUpper() + token.mid(1).toLower(); }

// Tries the token as written first, so a key with exactly that case wins over the recased forms.
// "SAVE" can therefore find "Save", but a key in lower case is found only by a token in lower
// case. The returned pointer refers to the table's own entry and is null when no form matches.
const QString* find_word(const TranslationTable& words, const QString& token) {
    auto it = words.constFind(token);
    if (it == words.cend()) it = words.constFind(title_case(token));
    if (it == words.cend()) it = words.constFind(capitalised(token));
    return it == words.cend() ? nullptr : &it.value();
}

// Scans left to right and replaces the tokens it knows. Text between "copied" and the current
// token is carried over verbatim, so spaces, digits and punctuation survive. With "Zoom" in the
// table, "Zoom 50%" yields the token 0 to 4, copied becomes 4, and the tail " 50%" is appended at
// the end.
QString translate_words(const QString& source, const TranslationTable& words) {
    QString result;
    const qsizetype n = source.size();
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        // A token may not begin in the middle of a word: the "D" of "2D" is passed over because a
        // digit precedes it.
        if (!is_ascii_letter(source.at(i)) || is_word_at(source, i - 1)) {
            ++i;
            continue;
        }
        // The run is taken greedily and then cut back. "Save-" shrinks to "Save", and "Pre-abc1"
        // shrinks to "Pre" because "abc" runs straight into a digit.
        qsizetype end = i + 1;
        while (end < n && is_token_char(source.at(end))) ++end;
        // Shorten the run until it ends on a letter followed by a boundary.
        while (end > i && !(is_ascii_letter(source.at(end - 1)) && !is_word_at(source, end))) --end;
        // The run shrank to nothing, as with "abc1". Moving on by one character is enough, since
        // the remaining letters follow a word character and cannot start a token.
        if (end == i) {
            ++i;
            continue;
        }
        if (const QString* word = find_word(words, source.mid(i, end - i))) {
            result += QStringView(source).mid(copied, i - copied);
            result += *word;
            copied = end;
        }
        // Skips the whole token even when it was not found, so the parts of an unknown compound
        // such as "Save-load" are not tried one by one.
        i = end;
    }
    // Every replacement sets copied to at least 1, so zero means that nothing matched and the
    // source can be returned as it is.
    if (copied == 0) return source;
    result += QStringView(source).mid(copied);
    return result;
}

// A translation of the whole text takes precedence over the word-by-word one. A text without any
// match comes back unchanged, as does every text when index is -1.
QString translate_in(const QString& source, int index) {
    if (source.isEmpty() || index < 0) return source;
    const Catalogue& tables = catalogue_tables();
    const auto hit = tables.full[index].constFind(source);
    if (hit != tables.full[index].cend()) return hit.value();
    const TranslationTable& words = tables.words[index];
    if (words.isEmpty()) return source;
    // Texts such as "100 %" contain nothing a token could start with, so they skip the scan.
    bool has_letter = false;
    for (QChar c : source) {
        if (is_ascii_letter(c)) {
            has_letter = true;
            break;
        }
    }
    return has_letter ? translate_words(source, words) : source;
}

// Texts shown with mnemonics write a literal "&" as "&&"; the catalogue has it single.
QString translate_mnemonic(const QString& source, int index) {
    // "Cut && Paste" is looked up as "Cut & Paste", and the ampersands of the result are doubled
    // again so that Qt draws them. A text with only single ampersands, such as "&File", takes the
    // ordinary path, where "&" is no word character and "File" can still match as a word.
    if (index < 0 || !source.contains(QLatin1String("&&"))) return translate_in(source, index);
    QString key = source;
    key.replace(QLatin1String("&&"), QLatin1String("&"));
    return translate_in(key, index).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// What the pass last set on one remembered text, so a value changed since can be told apart.
struct AppliedText {
    QString language;
    QString source;
    QString value;
};

}  // namespace
}  // namespace ov

// The macro specialises a Qt template in the global namespace, so ov has to be closed before it
// and opened again after it.
Q_DECLARE_METATYPE(ov::AppliedText)

namespace ov {
namespace {

// Gives null for an invalid variant or one of another type. The pointer leads into the variant's
// own storage, so the variant must outlive it.
const AppliedText* as_applied(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<AppliedText>()) return nullptr;
    return static_cast<const AppliedText*>(value.constData());
}

// Fixed for a whole pass. An index of -1 stands for English, where translating hands back the
// remembered source and so restores the original text.
struct PassContext {
    QString code;
    int index = -1;
};

// NonEmpty keeps refresh_text from writing a value when the source is empty; it is used for window
// titles, tooltips and placeholders.
enum class Rule { Always, NonEmpty };
// Mnemonic is meant for texts in which Qt reads "&" as a shortcut marker and "&&" as a literal
// ampersand.
enum class Escape { None, Mnemonic };

// A remembered text kept in two dynamic properties of an object.
struct PropertySlot {
    QObject* holder;
    const char* source_name;
    const char* applied_name;

    QVariant source() const { return read(source_name); }
    void set_source(const QString& text) const { holder->setProperty(source_name, text); }
    QVariant applied() const { return read(applied_name); }
    // Passing an invalid QVariant removes the dynamic property, which is how refresh_text forgets
    // an applied value.
    void set_applied(const QVariant& value) const { holder->setProperty(applied_name, value); }

    // A look-up by name walks every static property first; the object's own
    // (shared, not copied) list of dynamic names answers an absent one sooner.
    QVariant read(const char* name) const {
        const QList<QByteArray> names = holder->dynamicPropertyNames();
        for (const QByteArray& present : names) {
            if (present == name) return holder->property(name);
        }
        // The invalid variant tells refresh_text that the text was never remembered, which differs
        // from a remembered empty string.
        return QVariant();
    }
};

// A remembered text kept in two item-data roles.
template <class Get, class Set>
struct RoleSlot {
    Get get;
    Set set;

    QVariant source() const { return get(ROLE_SOURCE_TEXT); }
    void set_source(const QString& text) const { set(ROLE_SOURCE_TEXT, QVariant(text)); }
    QVariant applied() const { return get(ROLE_APPLIED_TEXT); }
    void set_applied(const QVariant& value) const { set(ROLE_APPLIED_TEXT, value); }
};

// Lets the compiler deduce the two lambda types, which cannot be written out by name.
template <class Get, class Set>
RoleSlot<Get, Set> role_slot(Get get, Set set) {
    return RoleSlot<Get, Set>{std::move(get), std::move(set)};
}

// Brings one visible text in line with the language. The remembered source is
// replaced when the shown value is no longer what the last pass set, so texts
// the program changed since then survive the pass.
template <class Slot, class Setter>
void refresh_text(const PassContext& ctx, const Slot& slot, const QString& current, Rule rule, Escape escape,
                  Setter&& set_value) {
    // Must stay a named local: applied points into it and is used until the end of the function.
    const QVariant applied_value = slot.applied();
    const AppliedText* applied = as_applied(applied_value);
    // Shows what the last pass in this language set: nothing to do. Code that
    // changes a source for good also changes the shown text, so it never stops here.
    if (applied && applied->language == ctx.code && applied->value == current) return;

    // An invalid source marks the first visit, when the shown text is taken to be English.
    const QVariant stored = slot.source();
    const bool first = !stored.isValid();
    QString source;
    bool source_changed = false;
    if (first) {
        // An empty text translates to itself: remembering it would change nothing.
        if (current.isEmpty()) return;
        source = current;
        source_changed = true;
    } else {
        source = stored.toString();
        // Suppose the last pass showed "Speichern" for "Save" and the program has since set
        // "Close". The shown text differs from the applied value, so "Close" becomes the new
        // source. Without an applied record the comparison is made with the source itself.
        if (current != (applied ? applied->value : source)) {
            source = current;
            source_changed = true;
        }
    }
    if (source_changed) slot.set_source(source);
    // The emptied source has already been stored above. Dropping the applied record makes the next
    // pass compare with that empty source, so a text set later is picked up as new.
    if (source.isEmpty() && rule == Rule::NonEmpty) {
        if (applied) slot.set_applied(QVariant());
        return;
    }
    const QString value =
        escape == Escape::Mnemonic ? translate_mnemonic(source, ctx.index) : translate_in(source, ctx.index);
    // The first visit writes even an unchanged value, which turns a derived text into an explicit
    // one. Later visits write only a difference and so avoid needless change notifications.
    if (first || value != current) set_value(value);
    // Recorded even when the value did not change, because the early return at the top also
    // compares the language.
    slot.set_applied(QVariant::fromValue(AppliedText{ctx.code, source, value}));
}

// Handles every column of the item, then descends into its children. Each column keeps its own
// records, since item data is stored per column and role.
void refresh_tree_header(const PassContext& ctx, QTreeWidgetItem* item) {
    for (int column = 0; column < item->columnCount(); ++column) {
        refresh_text(ctx,
                     role_slot([item, column](int role) { return item->data(column, role); },
                               [item, column](int role, const QVariant& v) { item->setData(column, role, v); }),
                     item->text(column), Rule::Always, Escape::None,
                     [item, column](const QString& v) { item->setText(column, v); });
    }
    for (int i = 0; i < item->childCount(); ++i) refresh_tree_header(ctx, item->child(i));
}

void refresh_table_header(const PassContext& ctx, QTableWidgetItem* item) {
    // A section that was never given a header item yields null and has no text of its own to
    // translate.
    if (!item) return;
    refresh_text(ctx,
                 role_slot([item](int role) { return item->data(role); },
                           [item](int role, const QVariant& v) { item->setData(role, v); }),
                 item->text(), Rule::Always, Escape::None, [item](const QString& v) { item->setText(v); });
}

// The casts are independent checks, so one widget can pass through several blocks. Window title
// and tooltip are handled for every widget.
void refresh_widget(const PassContext& ctx, QWidget* widget) {
    refresh_text(ctx, PropertySlot{widget, SOURCE_WINDOW_TITLE_PROPERTY, "_ombrevale_applied_window_title"},
                 widget->windowTitle(), Rule::NonEmpty, Escape::None,
                 [widget](const QString& v) { widget->setWindowTitle(v); });

    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        refresh_text(ctx, PropertySlot{box, SOURCE_TITLE_PROPERTY, "_ombrevale_applied_title"}, box->title(),
                     Rule::Always, Escape::Mnemonic, [box](const QString& v) { box->setTitle(v); });
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        refresh_text(ctx, PropertySlot{label, SOURCE_TEXT_PROPERTY, "_ombrevale_applied_text"}, label->text(),
                     Rule::Always, Escape::Mnemonic, [label](const QString& v) { label->setText(v); });
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        refresh_text(ctx, PropertySlot{button, SOURCE_TEXT_PROPERTY, "_ombrevale_applied_text"}, button->text(),
                     Rule::Always, Escape::Mnemonic, [button](const QString& v) { button->setText(v); });
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        refresh_text(ctx, PropertySlot{edit, SOURCE_PLACEHOLDER_PROPERTY, "_ombrevale_applied_placeholder"},
                     edit->placeholderText(), Rule::NonEmpty, Escape::None,
                     [edit](const QString& v) { edit->setPlaceholderText(v); });
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            // The records are kept on the page and not under the index, so they stay with the tab
            // when tabs are moved or inserted.
            QWidget* page = tabs->widget(i);
            if (!page) continue;
            refresh_text(ctx, PropertySlot{page, SOURCE_TAB_TEXT_PROPERTY, "_ombrevale_applied_tab_text"},
                         tabs->tabText(i), Rule::Always, Escape::Mnemonic,
                         [tabs, i](const QString& v) { tabs->setTabText(i, v); });
        }
    }
    if (auto* toolbox = qobject_cast<QToolBox*>(widget)) {
        for (int i = 0; i < toolbox->count(); ++i) {
            // As with tabs, the page carries the records, so a changed item order does not mix up
            // the sources.
            QWidget* page = toolbox->widget(i);
            if (!page) continue;
            refresh_text(ctx, PropertySlot{page, SOURCE_TOOLBOX_TEXT_PROPERTY, "_ombrevale_applied_toolbox_text"},
                         toolbox->itemText(i), Rule::Always, Escape::Mnemonic,
                         [toolbox, i](const QString& v) { toolbox->setItemText(i, v); });
        }
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Renaming the current item can make the combo box announce a text change; blocking its
        // signals keeps listeners from taking the translation for a user's choice.
        const QSignalBlocker blocker(combo);
        for (int i = 0; i < combo->count(); ++i) {
            // QComboBox::setItemData takes the value before the role, so the setter swaps the
            // order that RoleSlot uses.
            refresh_text(ctx,
                         role_slot([combo, i](int role) { return combo->itemData(i, role); },
                                   [combo, i](int role, const QVariant& v) { combo->setItemData(i, v, role); }),
                         combo->itemText(i), Rule::Always, Escape::None,
                         [combo, i](const QString& v) { combo->setItemText(i, v); });
        }
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        const QSignalBlocker blocker(tree);
        // Only the header is translated; the rows of the tree are left as the program filled them.
        if (QTreeWidgetItem* header = tree->headerItem()) refresh_tree_header(ctx, header);
    }
    if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        const QSignalBlocker blocker(table);
        // Cells are content and stay untouched; only the horizontal and vertical header items are
        // visited.
        for (int c = 0; c < table->columnCount(); ++c) refresh_table_header(ctx, table->horizontalHeaderItem(c));
        for (int r = 0; r < table->rowCount(); ++r) refresh_table_header(ctx, table->verticalHeaderItem(r));
    }

    refresh_text(ctx, PropertySlot{widget, SOURCE_TOOLTIP_PROPERTY, "_ombrevale_applied_tooltip"}, widget->toolTip(),
                 Rule::NonEmpty, Escape::None, [widget](const QString& v) { widget->setToolTip(v); });
}

void refresh_action(const PassContext& ctx, QAction* action) {
    // An action without its own tooltip reports its text, so the tooltip is read
    // before the text changes; the first pass makes it explicit.
    const QString tooltip = action->toolTip();
    // If the tooltip were read after this call, an action without its own tooltip would report the
    // translated text, and that would be remembered as the English source.
    refresh_text(ctx, PropertySlot{action, SOURCE_TEXT_PROPERTY, "_ombrevale_applied_text"}, action->text(),
                 Rule::Always, Escape::Mnemonic, [action](const QString& v) { action->setText(v); });
    refresh_text(ctx, PropertySlot{action, SOURCE_TOOLTIP_PROPERTY, "_ombrevale_applied_tooltip"}, tooltip,
                 Rule::NonEmpty, Escape::None, [action](const QString& v) { action->setToolTip(v); });
}

// Goes depth first and handles an object before its children. The toggle action is itself a child
// of its bar or dock, so the walk meets it again; refresh_text then returns early as long as it
// still shows what was set.
void visit(const PassContext& ctx, QObject* object) {
    if (object->isWidgetType()) {
        // Tool bars and docks copy their window title into their toggle action:
        // that action is read before the title changes, so its first texts are English.
        if (auto* bar = qobject_cast<QToolBar*>(object)) {
            refresh_action(ctx, bar->toggleViewAction());
        } else if (auto* dock = qobject_cast<QDockWidget*>(object)) {
            refresh_action(ctx, dock->toggleViewAction());
        }
        refresh_widget(ctx, static_cast<QWidget*>(object));
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        refresh_action(ctx, action);
    }
    const QObjectList& children = object->children();
    // Indexing with a fresh size check tolerates children being added while the list is walked,
    // where an iterator could be left dangling.
    for (qsizetype i = 0; i < children.size(); ++i) visit(ctx, children.at(i));
}

}  // namespace

const TranslationTable& translations(const QString& code) {
    // Gives English a lasting object to refer to, since the function returns a reference.
    static const TranslationTable empty;
    const int index = catalogue_index(normalize_language(code));
    return index < 0 ? empty : catalogue_tables().full[index];
}

const TranslationTable& word_translations(const QString& code) {
    static const TranslationTable empty;
    const int index = catalogue_index(normalize_language(code));
    return index < 0 ? empty : catalogue_tables().words[index];
}

// Tries the exact code, then an alias without regard to case, then the part before the first "_".
// "de-DE" becomes "de_DE", matches no code or alias, and ends as "de" through its head. Empty or
// unknown input ends as "en", so the result is always one of the codes in LANGUAGES.
QString normalize_language(const QString& value) {
    QString text = value.trimmed();
    text.replace(QLatin1Char('-'), QLatin1Char('_'));
    for (const auto& language : LANGUAGES) {
        if (language.code == text) return language.code;
    }
    // Aliases are compared in lower case. This is also what accepts "ZH-cn", because the head "zh"
    // alone equals no code in LANGUAGES.
    const QString lower = text.toLower();
    static const std::array<std::pair<const char*, const char*>, 15> aliases{{
        {"english", "en"},
        {"hindi", "hi"},
        {"bengali", "bn"},
        {"bangla", "bn"},
        {"spanish", "es"},
        {"french", "fr"},
        {"german", "de"},
        {"portuguese", "pt"},
        {"russian", "ru"},
        {"japanese", "ja"},
        {"korean", "ko"},
        {"chinese", "zh_CN"},
        {"zh", "zh_CN"},
        {"zh_cn", "zh_CN"},
        {"arabic", "ar"},
    }};
    for (const auto& [alias, code] : aliases) {
        if (lower == QLatin1String(alias)) return QString::fromLatin1(code);
    }
    const QString head = lower.section(QLatin1Char('_'), 0, 0);
    for (const auto& language : LANGUAGES) {
        if (language.code == head) return language.code;
    }
    return QStringLiteral("en");
}

LanguageEnvironment LanguageEnvironment::current() {
    LanguageEnvironment env;
    // Without an application object the arguments and the executable directory stay empty, and the
    // later sources still work.
    if (QCoreApplication::instance()) {
        env.arguments = QCoreApplication::arguments().mid(1);
        const QFileInfo executable(QCoreApplication::applicationFilePath());
        if (!executable.filePath().isEmpty()) env.executable_dir = executable.canonicalPath();
    }
    env.appdata = qEnvironmentVariable("APPDATA");
    env.local_appdata = qEnvironmentVariable("LOCALAPPDATA");
    env.locale_name = QLocale::system().name();
    return env;
}

// An unset base directory adds no entry, so the list holds between zero and three paths.
QStringList language_file_candidates(const LanguageEnvironment& env) {
    QStringList candidates;
    for (const QString& base : {env.appdata, env.local_appdata}) {
        if (!base.isEmpty())
            candidates << QDir(base).filePath(QStringLiteral("Ombrevale/") + QLatin1String(LANGUAGE_FILE));
    }
    if (!env.executable_dir.isEmpty()) candidates << QDir(env.executable_dir).filePath(QLatin1String(LANGUAGE_FILE));
    return candidates;
}

QString load_language_preference(QSettings* settings) {
    return load_language_preference(settings, LanguageEnvironment::current());
}

// The first source that answers wins: command line, settings, language files, then the system
// locale.
QString load_language_preference(QSettings* settings, const LanguageEnvironment& env) {
    const QLatin1String flag("--language=");
    for (const QString& argument : env.arguments) {
        // The argument applies to this run and is not stored. An empty value after the flag
        // normalises to "en" and still ends the search.
        if (argument.startsWith(flag)) return normalize_language(argument.mid(flag.size()));
    }
    if (settings) {
        const QString stored = settings->value(QLatin1String(LANGUAGE_KEY)).toString();
        // A blank setting has to be skipped here, because normalising it would give "en" and hide
        // the files and the locale.
        if (!stored.trimmed().isEmpty()) return normalize_language(stored);
    }
    for (const QString& path : language_file_candidates(env)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        QStringDecoder decoder(QStringDecoder::Utf8);
        // decode() returns a lazy object; converting it to QString does the decoding, so
        // hasError() is meaningful only after this line.
        const QString text = QString(decoder.decode(file.readAll())).trimmed();
        if (decoder.hasError() || text.isEmpty()) continue;
        const QString code = normalize_language(text);
        // Copies the file's choice into the settings, so the next start finds it there before
        // looking at any file.
        if (settings) settings->setValue(QLatin1String(LANGUAGE_KEY), code);
        return code;
    }
    // "de_DE" gives "de", while a locale such as "C" gives "en".
    return normalize_language(env.locale_name);
}

QString save_language_preference(const QString& code, QSettings* settings) {
    return save_language_preference(code, settings, LanguageEnvironment::current());
}

// Stores the normalised code in the settings and in one language file. A failed file write is not
// reported; the caller gets the code either way.
QString save_language_preference(const QString& code, QSettings* settings, const LanguageEnvironment& env) {
    const QString normalized = normalize_language(code);
    if (settings) {
        settings->setValue(QLatin1String(LANGUAGE_KEY), normalized);
        settings->sync();
    }
    const QByteArray bytes = normalized.toUtf8();
    // Takes at most the first two candidates and stops at the first file written completely.
    for (const QString& path : language_file_candidates(env).mid(0, 2)) {
        // QSaveFile does not create missing directories, and mkpath also succeeds when the
        // directory already exists.
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) continue;
        QSaveFile file(path);
        // QSaveFile replaces the target only on commit, so a failed attempt leaves an existing
        // file as it was and the loop tries the next path.
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) break;
    }
    return normalized;
}

// Looks the text up as given, without the "&&" handling that the pass uses for mnemonic texts.
QString translate(const QString& text, const QString& code) {
    return translate_in(text, catalogue_index(normalize_language(code)));
}

QString current_language() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app) return QStringLiteral("en");
    // A property that was never set reads as an empty string, which normalises to "en".
    return normalize_language(app->property(LANGUAGE_PROPERTY).toString());
}

QString combo_source_text(const QComboBox* combo, std::optional<int> index) {
    if (!combo) return {};
    // With nothing selected currentIndex() is -1, which the range check below turns into an empty
    // string.
    const int row = index.value_or(combo->currentIndex());
    if (row < 0 || row >= combo->count()) return {};
    const QVariant source = combo->itemData(row, ROLE_SOURCE_TEXT);
    // Before the first pass no source is remembered, and the visible text is still the source.
    return source.isValid() ? source.toString() : combo->itemText(row);
}

// Compares sources and not visible texts, so callers can select by the English name in any
// language. Without a match the selection stays as it is.
bool set_combo_source_text(QComboBox* combo, const QString& source) {
    if (!combo) return false;
    for (int row = 0; row < combo->count(); ++row) {
        if (combo_source_text(combo, row) == source) {
            combo->setCurrentIndex(row);
            return true;
        }
    }
    return false;
}

// The language and direction are recorded before the walk, so code that reacts to a changed text
// already gets the new value from current_language().
void apply_language(QObject* root, const QString& code) {
    PassContext ctx;
    ctx.code = normalize_language(code);
    ctx.index = catalogue_index(ctx.code);
    const Qt::LayoutDirection direction = ctx.code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
    if (auto* app = QCoreApplication::instance()) {
        // A plain QCoreApplication has no layout direction, hence the cast before the call.
        if (qobject_cast<QGuiApplication*>(app)) QGuiApplication::setLayoutDirection(direction);
        // Writing only a real change avoids a needless property change event.
        if (app->property(LANGUAGE_PROPERTY).toString() != ctx.code) app->setProperty(LANGUAGE_PROPERTY, ctx.code);
    }
    // A null root is allowed: the language is recorded and no text is touched.
    if (!root) return;
    // Set on the root as well, because a widget that was given its own direction no longer follows
    // the application's.
    if (root->isWidgetType()) static_cast<QWidget*>(root)->setLayoutDirection(direction);
    visit(ctx, root);
}

}  // namespace ov
