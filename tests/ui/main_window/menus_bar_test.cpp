// The built menu bar against the menus as they are meant to be: entries,
// keys, check marks and icons in order, the members that keep entries, the
// binding of repeated keys, the colour keys read from the settings, the rows
// of the shortcut help, the help dialogs and the donation button.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <memory>
#include <stdexcept>

#include "core/errors.h"
#include "core/export/export_controller.h"
#include "core/localization/localization.h"
#include "support/dialog_seam_fake.h"
#include "ui/help_dialogs/help_dialogs.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/main_window_fixture.h"
#include "ui/main_window/menu_table.h"
#include "ui/toolbar/icons.h"

namespace ov::test {
namespace {

// One line per menu item: "path|text|key|check|icon" for entries, "path|---"
// for separators, "path|title >" for submenus. Keys in Qt's portable text.
const char* const EXPECTED_BAR[] = {
    "|File >",
    "File|New Project|Ctrl+N||",
    "File|Open Project|Ctrl+O||",
    "File|New Workspace Window|Ctrl+Alt+N||",
    "File|Open in New Workspace Window|Ctrl+Alt+O||",
    "File|Project Manager|Ctrl+Shift+O||",
    "File|Save|Ctrl+S||",
    "File|Save As|Ctrl+Shift+S||",
    "File|---",
    "File|Import >",
    "File > Import|Image|||",
    "File > Import|Image Sequence|||",
    "File > Import|Movie Reference|||",
    "File > Import|Add Secondary Reference|||",
    "File > Import|WAV Audio|||",
    "File > Import|Replace Timeline WAV Audio|Ctrl+Alt+A||",
    "File > Import|Remove Timeline Audio|||",
    "File > Import|---",
    "File > Import|Pose && Shape Library Bundle|Ctrl+Alt+Shift+I||",
    "File|---",
    "File|Library >",
    "File > Library|Open Pose && Shape Library|Ctrl+Shift+L||",
    "File > Library|Import Library Bundle|Ctrl+Alt+Shift+I||",
    "File > Library|Export Library Bundle|Ctrl+Alt+Shift+E||",
    "File|---",
    "File|Exit|Alt+F4||",
    "|Edit >",
    "Edit|Undo|Ctrl+Z||",
    "Edit|Redo|Ctrl+Y||",
    "Edit|---",
    "Edit|Copy Selection|Ctrl+C||action:copy",
    "Edit|Cut Selection|Ctrl+X||action:cut",
    "Edit|Paste Selection|Ctrl+V||action:paste",
    "Edit|Delete Selection|Delete||action:delete",
    "Edit|---",
    "Edit|Frame Clipboard >",
    "Edit > Frame Clipboard|Copy Selected Frames|Alt+C||action:copy",
    "Edit > Frame Clipboard|Cut Selected Frames|Alt+X||action:cut",
    "Edit > Frame Clipboard|Paste Frames|Alt+V||action:paste",
    "Edit > Frame Clipboard|Delete Selected Frames|Alt+Delete||action:delete",
    "Edit|---",
    "Edit|Add Frame|Insert||",
    "Edit|Remove Frame|Shift+Delete||",
    "Edit|---",
    "Edit|Select All Drawing|Ctrl+A||",
    "Edit|Clear Drawing Selection|Ctrl+Shift+A||",
    "Edit|Canvas Transfer >",
    "Edit > Canvas Transfer|Copy Merged Canvas|Ctrl+Alt+Shift+C||",
    "Edit > Canvas Transfer|Paste Canvas as New Layer|Ctrl+Alt+Shift+V||",
    "Edit > Canvas Transfer|Duplicate Merged Canvas to New Window|Ctrl+Alt+Shift+D||",
    "Edit|---",
    "Edit|Flip Selection Horizontal|||",
    "Edit|Flip Selection Vertical|||",
    "Edit|Rotate Selection CCW|||",
    "Edit|Rotate Selection CW|||",
    "Edit|Crop Active Layer to Selection|||",
    "Edit|---",
    "Edit|Selection Warp / Lattice (W)|||",
    "Edit|Apply Selection Warp|||",
    "Edit|Reset Warp Mesh|||",
    "Edit|Cancel Selection Warp|||",
    "|Image >",
    "Image|Import Image to Active Layer|||",
    "Image|Import Image as New Layer|||",
    "Image|Import Image as Reference Layer|||",
    "Image|Import Image Sequence as Animation|||",
    "Image|Import Movie Frames as Animation|||",
    "Image|---",
    "Image|Open Secondary Reference Window|Ctrl+Shift+R||",
    "Image|Add Secondary Reference|Ctrl+Alt+Shift+R||",
    "Image|Active Layer Is Reference||check|",
    "Image|---",
    "Image|Select All Drawing|||",
    "Image|Clear Drawing Selection|||",
    "Image|Crop Active Layer to Selection|||",
    "Image|Flip Selection Horizontal|||",
    "Image|Flip Selection Vertical|||",
    "Image|Rotate Selection 90 CCW|||",
    "Image|Rotate Selection 90 CW|||",
    "Image|Selection Warp / Lattice|||",
    "Image|---",
    "Image|Canvas Background Color|||",
    "Image|Viewport Background Color|||",
    "Image|Export Current Frame PNG|||",
    "|Tools >",
    "Tools|Drawing Tools >",
    "Tools > Drawing Tools|Pencil|||tool:Pencil",
    "Tools > Drawing Tools|Brush|||tool:Brush",
    "Tools > Drawing Tools|Pen Curve|||tool:Pen Curve",
    "Tools > Drawing Tools|Polyline|||tool:Polyline",
    "Tools > Drawing Tools|Colour Blender|||tool:Blend",
    "Tools > Drawing Tools|Hard Eraser|||tool:Eraser Hard",
    "Tools > Drawing Tools|Soft Eraser|||tool:Eraser Soft",
    "Tools > Drawing Tools|---",
    "Tools > Drawing Tools|Brush Studio|||tool:Brush",
    "Tools > Drawing Tools|Import Custom Brush Texture|||action:import",
    "Tools > Drawing Tools|Import Custom Stamp|||action:import",
    "Tools|Selection and Transform >",
    "Tools > Selection and Transform|Selection Tool|||tool:Select",
    "Tools > Selection and Transform|Transform Tool|||tool:Transform",
    "Tools > Selection and Transform|Shape Tool|||tool:Shape",
    "Tools > Selection and Transform|Lasso Selection|||tool:Select",
    "Tools > Selection and Transform|Rectangle Selection|||tool:Select",
    "Tools > Selection and Transform|---",
    "Tools > Selection and Transform|Selection Warp / Lattice|||tool:Transform",
    "Tools > Selection and Transform|Apply Selection Warp|||action:key",
    "Tools > Selection and Transform|Cancel Selection Warp|||action:delete",
    "Tools > Selection and Transform|Crop Active Layer to Selection|||action:canvas",
    "Tools|Fill, Text, Guides and Colour >",
    "Tools > Fill, Text, Guides and Colour|Fill Tool|||tool:Fill",
    "Tools > Fill, Text, Guides and Colour|Text Tool|||tool:Text",
    "Tools > Fill, Text, Guides and Colour|Gradient Tool|||tool:Gradient",
    "Tools > Fill, Text, Guides and Colour|Perspective Guides|||tool:Guides",
    "Tools > Fill, Text, Guides and Colour|Eyedropper|||tool:Eyedropper",
    "Tools > Fill, Text, Guides and Colour|Hand / Pan|||tool:Hand",
    "Tools > Fill, Text, Guides and Colour|---",
    "Tools > Fill, Text, Guides and Colour|Floating Color Wheel|||action:theme",
    "Tools > Fill, Text, Guides and Colour|Color Mixer|||action:theme",
    "Tools|Symmetry >",
    "Tools > Symmetry|X Symmetry|||",
    "Tools > Symmetry|Y Symmetry|||",
    "Tools > Symmetry|X and Y Symmetry|||",
    "Tools > Symmetry|Radial Symmetry 4|||",
    "Tools > Symmetry|Radial Symmetry 8|||",
    "Tools > Symmetry|Disable Symmetry|||",
    "Tools|---",
    "Tools|Reset View|||action:zoom",
    "Tools|Application Preferences|||action:theme",
    "|Window >",
    "Window|New Workspace Window|Ctrl+Alt+N||",
    "Window|Open in New Workspace Window|Ctrl+Alt+O||",
    "Window|Duplicate Merged Canvas to New Window|Ctrl+Alt+Shift+D||",
    "Window|---",
    "Window|Copy Merged Canvas|Ctrl+Alt+Shift+C||",
    "Window|Paste Canvas as New Layer|Ctrl+Alt+Shift+V||",
    "|Design >",
    "Design|Open Poster and Motion Design Studio|Ctrl+Shift+D||",
    "Design|Save Current Design as Graphic Template|||",
    "Design|Open Graphic Template|||",
    "Design|---",
    "Design|New Design Canvas >",
    "Design > New Design Canvas|Instagram Square (1080 x 1080)|||",
    "Design > New Design Canvas|Instagram Portrait (1080 x 1350)|||",
    "Design > New Design Canvas|Story / Reel (1080 x 1920)|||",
    "Design > New Design Canvas|YouTube Thumbnail (1920 x 1080)|||",
    "Design > New Design Canvas|YouTube Motion Graphic (1920 x 1080)|||",
    "Design > New Design Canvas|Facebook Post (1200 x 1500)|||",
    "Design > New Design Canvas|LinkedIn Banner (1584 x 396)|||",
    "Design > New Design Canvas|X Header (1500 x 500)|||",
    "Design > New Design Canvas|A4 Portrait 300 DPI (2480 x 3508)|||",
    "Design > New Design Canvas|A4 Landscape 300 DPI (3508 x 2480)|||",
    "Design > New Design Canvas|Poster 24 x 36 Ratio (2400 x 3600)|||",
    "Design > New Design Canvas|Presentation 16:9 (1920 x 1080)|||",
    "Design|Graphic Templates >",
    "Design > Graphic Templates|Poster >",
    "Design > Graphic Templates > Poster|Minimal Event Poster|||",
    "Design > Graphic Templates > Poster|Bold Sale Campaign|||",
    "Design > Graphic Templates > Poster|Cinematic Film Poster|||",
    "Design > Graphic Templates > Poster|Food Promotion|||",
    "Design > Graphic Templates > Poster|Fashion Editorial|||",
    "Design > Graphic Templates > Poster|Creative Conference|||",
    "Design > Graphic Templates > Poster|Education Workshop|||",
    "Design > Graphic Templates > Poster|Real Estate Listing|||",
    "Design > Graphic Templates|Social >",
    "Design > Graphic Templates > Social|Creator Thumbnail|||",
    "Design > Graphic Templates > Social|Social Quote Card|||",
    "Design > Graphic Templates > Social|Album Cover|||",
    "Design > Graphic Templates > Social|Story Product Launch|||",
    "Design > Graphic Templates|Print >",
    "Design > Graphic Templates > Print|Business Flyer|||",
    "Design > Graphic Templates > Print|Portfolio Cover|||",
    "Design > Graphic Templates|Motion >",
    "Design > Graphic Templates > Motion|Kinetic Title Opener|||",
    "Design > Graphic Templates > Motion|Professional Lower Third|||",
    "Design > Graphic Templates > Motion|Logo Reveal|||",
    "Design > Graphic Templates > Motion|Motion Quote|||",
    "Design > Graphic Templates > Motion|Product Spotlight|||",
    "Design > Graphic Templates > Motion|Vertical Promo Reel|||",
    "Design|Poster Design Tools >",
    "Design > Poster Design Tools|Typography Styles >",
    "Design > Poster Design Tools > Typography Styles|Hero Bold|||",
    "Design > Poster Design Tools > Typography Styles|Editorial Serif|||",
    "Design > Poster Design Tools > Typography Styles|Condensed Title|||",
    "Design > Poster Design Tools > Typography Styles|Subheading|||",
    "Design > Poster Design Tools > Typography Styles|Caption|||",
    "Design > Poster Design Tools > Typography Styles|Price Badge Text|||",
    "Design > Poster Design Tools > Typography Styles|Quote|||",
    "Design > Poster Design Tools > Typography Styles|Lower Third Name|||",
    "Design > Poster Design Tools > Typography Styles|Lower Third Role|||",
    "Design > Poster Design Tools|Graphic Elements >",
    "Design > Poster Design Tools > Graphic Elements|Rounded Card|||",
    "Design > Poster Design Tools > Graphic Elements|Circle|||",
    "Design > Poster Design Tools > Graphic Elements|Ring|||",
    "Design > Poster Design Tools > Graphic Elements|Organic Blob|||",
    "Design > Poster Design Tools > Graphic Elements|Diagonal Band|||",
    "Design > Poster Design Tools > Graphic Elements|Gradient Orb|||",
    "Design > Poster Design Tools > Graphic Elements|Dot Grid|||",
    "Design > Poster Design Tools > Graphic Elements|Line Grid|||",
    "Design > Poster Design Tools > Graphic Elements|Poster Frame|||",
    "Design > Poster Design Tools > Graphic Elements|Sale Burst|||",
    "Design > Poster Design Tools > Graphic Elements|Graphic Arrow|||",
    "Design > Poster Design Tools > Graphic Elements|Headline Underline|||",
    "Design > Poster Design Tools > Graphic Elements|Speech Bubble|||",
    "Design > Poster Design Tools > Graphic Elements|Star|||",
    "Design > Poster Design Tools > Graphic Elements|Wave Strip|||",
    "Design > Poster Design Tools > Graphic Elements|Photo Placeholder|||",
    "Design > Poster Design Tools > Graphic Elements|QR Placeholder|||",
    "Design > Poster Design Tools|Generated Backgrounds >",
    "Design > Poster Design Tools > Generated Backgrounds|Solid|||",
    "Design > Poster Design Tools > Generated Backgrounds|Linear Gradient|||",
    "Design > Poster Design Tools > Generated Backgrounds|Radial Gradient|||",
    "Design > Poster Design Tools > Generated Backgrounds|Diagonal Split|||",
    "Design > Poster Design Tools > Generated Backgrounds|Sunset Gradient|||",
    "Design > Poster Design Tools > Generated Backgrounds|Soft Mesh Gradient|||",
    "Design > Poster Design Tools > Generated Backgrounds|Paper Grain|||",
    "Design > Poster Design Tools > Generated Backgrounds|Dark Vignette|||",
    "Design > Poster Design Tools|Align and Distribute >",
    "Design > Poster Design Tools > Align and Distribute|Align Left|||",
    "Design > Poster Design Tools > Align and Distribute|Align Center|||",
    "Design > Poster Design Tools > Align and Distribute|Align Right|||",
    "Design > Poster Design Tools > Align and Distribute|Align Top|||",
    "Design > Poster Design Tools > Align and Distribute|Align Middle|||",
    "Design > Poster Design Tools > Align and Distribute|Align Bottom|||",
    "Design > Poster Design Tools > Align and Distribute|Distribute Horizontal|||",
    "Design > Poster Design Tools > Align and Distribute|Distribute Vertical|||",
    "Design|Motion Graphics >",
    "Design > Motion Graphics|Open Motion Presets|||",
    "Design > Motion Graphics|Change Selected Motion Text Color...|Ctrl+Alt+C||",
    "Design > Motion Graphics|Layer Motion Presets >",
    "Design > Motion Graphics > Layer Motion Presets|Fade In|||",
    "Design > Motion Graphics > Layer Motion Presets|Fade Out|||",
    "Design > Motion Graphics > Layer Motion Presets|Slide In from Left|||",
    "Design > Motion Graphics > Layer Motion Presets|Slide In from Right|||",
    "Design > Motion Graphics > Layer Motion Presets|Slide In from Bottom|||",
    "Design > Motion Graphics > Layer Motion Presets|Slide In from Top|||",
    "Design > Motion Graphics > Layer Motion Presets|Slide Out to Left|||",
    "Design > Motion Graphics > Layer Motion Presets|Slide Out to Right|||",
    "Design > Motion Graphics > Layer Motion Presets|Slide Out to Top|||",
    "Design > Motion Graphics > Layer Motion Presets|Slide Out to Bottom|||",
    "Design > Motion Graphics > Layer Motion Presets|Pop In|||",
    "Design > Motion Graphics > Layer Motion Presets|Zoom In|||",
    "Design > Motion Graphics > Layer Motion Presets|Zoom Out|||",
    "Design > Motion Graphics > Layer Motion Presets|Spin In|||",
    "Design > Motion Graphics > Layer Motion Presets|Horizontal Reveal|||",
    "Design > Motion Graphics > Layer Motion Presets|Vertical Reveal|||",
    "Design > Motion Graphics > Layer Motion Presets|Pulse Loop|||",
    "Design > Motion Graphics > Layer Motion Presets|Float Loop|||",
    "Design > Motion Graphics > Layer Motion Presets|Graphic Shake|||",
    "Design > Motion Graphics|Camera Motion Presets >",
    "Design > Motion Graphics > Camera Motion Presets|Camera Push In|||",
    "Design > Motion Graphics > Camera Motion Presets|Camera Pan|||",
    "Design|Brand Kit >",
    "Design > Brand Kit|Ombrevale Studio|||",
    "Design > Brand Kit|Midnight Neon|||",
    "Design > Brand Kit|Editorial|||",
    "Design > Brand Kit|Earth and Craft|||",
    "Design > Brand Kit|Ocean|||",
    "Design > Brand Kit|Fashion Contrast|||",
    "Design > Brand Kit|Food Warmth|||",
    "Design > Brand Kit|Soft Pastel|||",
    "|View >",
    "View|Reset View|Home||",
    "View|Full Screen Workspace|F11|check|",
    "View|Resolution Gate|Ctrl+Alt+R|check|",
    "View|Safe Action Gate|Ctrl+Alt+S|check|",
    "View|Grid|Ctrl+Alt+G|check|",
    "View|Unclipped Camera Workspace|Ctrl+Alt+W|check|",
    "View|Viewport Background Color...|||",
    "View|Flip Canvas View|F|check|",
    "View|Onion Skin|O|check|",
    "View|---",
    "View|Floating Color Wheel|Ctrl+Shift+W||",
    "View|Floating Brush Studio|Ctrl+Shift+B||",
    "View|Floating Color Mixer|Ctrl+Shift+M||",
    "View|Floating Ghosting Tools|Ctrl+Shift+G||",
    "View|Edit Perspective Guide|Ctrl+Shift+P||",
    "View|Cleanup Frame Cache|||",
    "View|Workspace Layout >",
    "View > Workspace Layout|Compact Workspace||check|",
    "View > Workspace Layout|Drawing Workspace||check|",
    "View > Workspace Layout|Animation Workspace||check|",
    "View > Workspace Layout|Design Workspace||check|",
    "View > Workspace Layout|Clean-Up Workspace||check|",
    "View|Workspace Windows >",
    "View > Workspace Windows|Transform Keys && Auto Tween|||",
    "View > Workspace Windows|Pose && Shape Library|Ctrl+Shift+L||",
    "View > Workspace Windows|Secondary Reference Window|||",
    "View > Workspace Windows|Ghosting / Onion Skin|||",
    "View > Workspace Windows|Poster and Motion Design Studio|Ctrl+Shift+D||",
    "|Playback >",
    "Playback|Play / Stop|Shift+Space||",
    "Playback|Previous Frame|-||",
    "Playback|Next Frame|+||",
    "Playback|Previous Key|,||",
    "Playback|Next Key|.||",
    "Playback|---",
    "Playback|Change / Replace Timeline WAV Audio|Ctrl+Alt+A||",
    "Playback|Remove Timeline Audio|||",
    "Playback|---",
    "Playback|Cycle Playback|||",
    "Playback|Ping Pong Playback|||",
    "Playback|Loop Break / Play Once|||",
    "|Layers >",
    "Layers|Add Raster Layer|Ctrl+Shift+N||",
    "Layers|Add Text Layer|Ctrl+Alt+T||",
    "Layers|Create Group from Selected Layers|Ctrl+G||",
    "Layers|Duplicate Selected Layers with Animation|Ctrl+J||",
    "Layers|Move Selected Layers to Group|||",
    "Layers|Remove Selected Layers from Group|||",
    "Layers|---",
    "Layers|Add White Layer Mask|||",
    "Layers|Mask from Artwork Alpha|||",
    "Layers|Mask from Canvas Selection|||",
    "Layers|Enable or Disable Layer Mask|||",
    "Layers|Invert Layer Mask|||",
    "Layers|Remove Layer Mask|||",
    "Layers|Merge Layer Down|Ctrl+E||",
    "Layers|---",
    "Layers|Delete Active Group|||",
    "Layers|Edit Text Layer|||",
    "Layers|Rasterize Text Layer|||",
    "Layers|Delete Layer|||",
    "Layers|Move Layer Up|||",
    "Layers|Move Layer Down|||",
    "Layers|Set Layer Key Color...|||",
    "|Animation >",
    "Animation|Show Transform Keys && Auto Tween|||",
    "Animation|Show Pose && Shape Library|Ctrl+Shift+L||",
    "Animation|Set Camera / Layer Key|K||",
    "Animation|Delete Camera / Layer Key|Shift+K||",
    "Animation|Previous Animation Key|Alt+,||",
    "Animation|Next Animation Key|Alt+.||",
    "Animation|Create Auto Tween|Ctrl+Alt+W||",
    "Animation|Add Assisted In-Between 1/2|Ctrl+Alt+I||",
    "Animation|---",
    "Animation|Copy Transform Key|||",
    "Animation|Paste Transform Key|||",
    "Animation|Reverse Keys in Playback Range|||",
    "Animation|Bake Tween Every Frame|||",
    "Animation|---",
    "Animation|Create Transform Loop|Ctrl+Alt+L||",
    "Animation|Break Transform Loop|Ctrl+Alt+B||",
    "|Colour >",
    "Colour|Show Colour Adjustments|Ctrl+Shift+C||",
    "Colour|---",
    "Colour|Choose Drawing Colour|Alt+C||",
    "Colour|Choose Secondary Colour|Alt+Shift+C||",
    "Colour|Swap Primary / Secondary|Alt+X||",
    "Colour|Reset Primary / Secondary Colours|Alt+D||",
    "Colour|Color Mixer|Ctrl+Shift+M||",
    "Colour|---",
    "Colour|Auto Enhance|Ctrl+Alt+E||",
    "Colour|Auto Levels|Ctrl+Alt+1||",
    "Colour|Auto Contrast|Ctrl+Alt+2||",
    "Colour|Auto White Balance|Ctrl+Alt+3||",
    "Colour|Auto Saturation|Ctrl+Alt+4||",
    "Colour|Build Palette from Active Layer|Ctrl+Alt+P||",
    "Colour|---",
    "Colour|Toggle Grayscale|Ctrl+Alt+5||",
    "Colour|Toggle Invert|Ctrl+Alt+6||",
    "Colour|Reset Active Layer Colour|Ctrl+Alt+0||",
    "Colour|---",
    "Colour|Colour Shortcuts and Hotkeys|||",
    "|Filter >",
    "Filter|Show Colour Adjustments|||",
    "Filter|---",
    "Filter|Auto Enhance|||",
    "Filter|Auto Levels|||",
    "Filter|Auto Contrast|||",
    "Filter|Auto White Balance|||",
    "Filter|Auto Saturation|||",
    "Filter|---",
    "Filter|Layer Filter >",
    "Filter > Layer Filter|None||check|",
    "Filter > Layer Filter|Blur||check|",
    "Filter > Layer Filter|Glow||check|",
    "Filter > Layer Filter|Shadow||check|",
    "Filter > Layer Filter|Opacity FX||check|",
    "Filter > Layer Filter|Color Tint||check|",
    "Filter > Layer Filter|Noise||check|",
    "Filter > Layer Filter|Line Sharpen||check|",
    "Filter|Filter Strength >",
    "Filter > Filter Strength|25%|||",
    "Filter > Filter Strength|50%|||",
    "Filter > Filter Strength|75%|||",
    "Filter > Filter Strength|100%|||",
    "Filter|Choose Filter Color|||",
    "Filter|---",
    "Filter|Toggle Grayscale|||",
    "Filter|Toggle Invert|||",
    "Filter|Reset Colour Adjustments|||",
    "Filter|Remove Layer Filter|||",
    "Filter|Reset All Image Filters|||",
    "|Creative >",
    "Creative|Pen Curve Tool|||",
    "Creative|Polyline Tool|||",
    "Creative|Commit Pen Curve|||",
    "Creative|Close and Commit Pen Curve|||",
    "Creative|Delete Pen Curve Point|||",
    "Creative|Cancel Pen Curve|||",
    "Creative|---",
    "Creative|Linear Gradient|Shift+G||",
    "Creative|Radial Gradient|||",
    "Creative|Import Custom Stamp|||",
    "Creative|---",
    "Creative|Perspective Guide Edit|Ctrl+Shift+P||",
    "Creative|Reset Perspective Guide|||",
    "Creative|Show Floating Color Wheel|||",
    "Creative|Show Floating Brush Studio|||",
    "Creative|Import Custom Brush Texture|Ctrl+Shift+T||",
    "Creative|Remove Custom Brush Texture|||",
    "Creative|Show Color Mixer|||",
    "|Export >",
    "Export|Current Frame PNG|||",
    "Export|Advanced Still: PSD, SVG, PDF, TIFF, WebP|||",
    "Export|Active Layer Still|||",
    "Export|Visible Layers as PNG Files|||",
    "Export|---",
    "Export|PNG Sequence|||",
    "Export|MP4 Movie|||",
    "Export|Animated GIF|||",
    "Export|---",
    "Export|Lottie JSON|||",
    "Export|WebGL HTML5|||",
    "|Preferences >",
    "Preferences|Application Preferences|||",
    "Preferences|Appearance >",
    "Preferences > Appearance|Dark||check|",
    "Preferences > Appearance|Light||check|",
    "Preferences > Appearance|System||check|",
    "Preferences|Interface Language >",
    "@languages",
    "|Help >",
    "Help|Shortcut Help|F1||",
    "Help|Creative Tools Quick Start|||",
    "Help|---",
    "Help|About Ombrevale 2D|||",
};

// Parses a key and prints it again, so that the table's spelling matches what Qt prints for a live
// action. For example, Shift+Delete comes back as Shift+Del, and an empty key stays empty.
QString portable(const QString& key) {
    return QKeySequence::fromString(key, QKeySequence::PortableText).toString(QKeySequence::PortableText);
}

// "action:<name>" or "tool:<family>"; empty for none.
QIcon expected_icon(const QString& reference) {
    // Takes everything after the first colon, so tool:Eraser Hard gives Eraser Hard with its space
    // kept. An empty reference gives an empty name, which is not used because neither prefix
    // matches.
    const QString name = reference.section(QLatin1Char(':'), 1);
    // The prefix picks the icon function, since the two kinds are drawn by separate functions:
    // action:copy goes to action_icon and tool:Brush to tool_icon.
    if (reference.startsWith(QLatin1String("action:"))) return action_icon(name);
    if (reference.startsWith(QLatin1String("tool:"))) return tool_icon(name);
    // A null icon stands for an entry without one. It renders to a null image, so an entry that
    // unexpectedly has an icon still differs from it.
    return QIcon();
}

// QIcon has no equality operator, so icons are compared by the pixels they draw. Both sides have
// to be rendered at the same size, which is why the size is fixed here and not passed in.
QImage icon_image(const QIcon& icon) { return icon.pixmap(30, 30).toImage(); }

// One item of the menu bar, used for both sides of the comparison. Lines read from the window by
// dump_menu carry the action and leave icon empty; lines from expected_lines carry the icon
// reference and leave action null.
struct BarLine {
    QString text;  // without the icon column
    QString icon;  // the expected icon reference, entries only
    // Borrowed from the menu that owns it. It is null for separators, for submenu titles and for
    // expected lines, so code that walks a dump tests it to tell real entries from the rest.
    QAction* action = nullptr;
};

// Walks the menus depth first and appends one line per item, with a submenu's title placed before
// its contents, which is the order of EXPECTED_BAR. The top level is called with an empty path, so
// File gives "|File >", its entries start with "File|" and those of its Import submenu with "File
// > Import|".
void dump_menu(const QList<QAction*>& actions, const QString& path, std::vector<BarLine>& out) {
    for (QAction* action : actions) {
        // Separators are sorted out first, because otherwise they would fall through to the last
        // branch and be written as entries with an empty text.
        if (action->isSeparator()) {
            // The action is left null even though a separator is a QAction, so that find_entry and
            // the key test pass over it.
            out.push_back({path + QStringLiteral("|---"), {}, nullptr});
        } else if (QMenu* menu = action->menu()) {
            // The title line carries the path of the menu that holds it, not its own path. Import
            // inside File therefore gives "File|Import >".
            out.push_back({path + QLatin1Char('|') + action->text() + QStringLiteral(" >"), {}, nullptr});
            // The joining " > " is left out at the top level, so the first path is File and not "
            // > File". One level further down it becomes File > Import.
            dump_menu(menu->actions(), path.isEmpty() ? action->text() : path + QStringLiteral(" > ") + action->text(),
                      out);
        } else {
            // Joins path, text, key and check mark and leaves empty columns in place, so an entry
            // with neither key nor mark ends in two bars, as in "File > Import|Image||". The icon
            // is not part of the text because it is compared as an image.
            out.push_back({QStringList{path, action->text(), action->shortcut().toString(QKeySequence::PortableText),
                                       action->isCheckable() ? QStringLiteral("check") : QString()}
                               .join(QLatin1Char('|')),
                           {},
                           action});
        }
    }
}

// Turns the table into the form that dump_menu produces, in the same order, so the two lists can
// be compared index by index. Icon references are split off into their own field on the way.
std::vector<BarLine> expected_lines() {
    std::vector<BarLine> out;
    for (const char* line : EXPECTED_BAR) {
        const QString text = QString::fromUtf8(line);
        // This marker is not a menu item. It stands for one checkable entry per element of
        // LANGUAGES, so a language added there is expected in the menu without a change to the
        // table.
        if (text == QLatin1String("@languages")) {
            for (const LanguageOption& language : LANGUAGES)
                out.push_back({QStringLiteral("Preferences > Interface Language|%1||check").arg(language.label),
                               QString(), nullptr});
            // The marker has been replaced by the language lines, so it must not also be added as
            // a line of its own.
            continue;
        }
        // An entry row splits into five columns, and empty ones are kept: "File|Save|Ctrl+S||"
        // gives File, Save, Ctrl+S and two empty strings. Separator and submenu rows split into
        // two.
        QStringList columns = text.split(QLatin1Char('|'));
        // The column count is what tells entries from the other rows. A row with any other count
        // is compared exactly as written.
        if (columns.size() == 5) {
            // Live actions print their key in Qt's own spelling, so the table's Delete has to
            // become Del before the texts can match.
            columns[2] = portable(columns[2]);
            // Removing the icon leaves the four columns that dump_menu writes. "Edit|Copy
            // Selection|Ctrl+C||action:copy" becomes the text "Edit|Copy Selection|Ctrl+C|" with
            // the icon reference action:copy.
            const QString icon = columns.takeLast();
            out.push_back({columns.join(QLatin1Char('|')), icon, nullptr});
        } else {
            out.push_back({text, {}, nullptr});
        }
    }
    // These lines have no action, so the icon check in the bar test relies on the action of the
    // line read from the window.
    return out;
}

// Finds an entry by its path and text, for example "File > Import|Image". It reads the menus
// afresh on each call, and submenus and separators cannot be found with it. The text is matched as
// the action stores it, so a literal ampersand has to be written twice.
QAction* find_entry(MainWindow& window, const QString& path_and_text) {
    std::vector<BarLine> lines;
    dump_menu(window.menuBar()->actions(), QString(), lines);
    for (const BarLine& line : lines) {
        // Sections 0 and 1 are the path and the text. Leaving the key and check mark out of the
        // comparison lets a caller find an entry whatever its shortcut is at the moment.
        if (line.action && line.text.section(QLatin1Char('|'), 0, 1) == path_and_text) return line.action;
    }
    // Callers that use the result straight away rely on the entry being there; those that build
    // the name in a loop check for null first.
    return nullptr;
}

class MenusTest : public MainWindowTest {
protected:
    // Installs the fake in the window on the first call and returns the same one afterwards. The
    // call has to come before the entry or button that opens a dialog. Since it also calls
    // window(), a test that stores settings has to write them first.
    FakeDialogSeam& seam() {
        // Creating a second fake would replace the one in the window and drop the requests and
        // answers already recorded on it.
        if (!_seam) {
            auto fake = std::make_unique<FakeDialogSeam>();
            // The pointer is taken before the move, because the window receives ownership and the
            // local unique_ptr is empty afterwards.
            _seam = fake.get();
            window().set_dialog_seam(std::move(fake));
        }
        return *_seam;
    }
    // The seam in AppContext belongs to the shared instance and not to this fixture's window.
    // Clearing it here keeps a fake set by one test from answering the dialogs of the next.
    void TearDown() override { AppContext::instance().set_dialog_seam(nullptr); }

    // Not owned. It stays null until seam() is first called and then points to the fake that was
    // handed to the window.
    FakeDialogSeam* _seam = nullptr;
};

// Compares the whole bar with EXPECTED_BAR, position by position. Text, key and check mark are
// compared as one string, and the icon by its pixels.
TEST_F(MenusTest, BarHoldsEveryMenuEntryKeyCheckAndIconInOrder) {
    std::vector<BarLine> actual;
    dump_menu(window().menuBar()->actions(), QString(), actual);
    const std::vector<BarLine> expected = expected_lines();
    // Just the length that both lists share is walked, so neither is read past its end. Comparing
    // the items before the counts makes a failure name the first differing entry and not merely a
    // wrong total.
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        // Stops at the first mismatch, since one missing or extra entry shifts everything after it
        // and would produce a long run of false reports.
        ASSERT_EQ(actual[i].text.toStdString(), expected[i].text.toStdString()) << "at item " << i;
        // Separators and submenu titles have no icon column in the table, so there is nothing to
        // compare for them.
        if (!actual[i].action) continue;
        // A wrong icon does not shift the list, so the walk goes on and several wrong icons can be
        // reported in one run.
        EXPECT_EQ(icon_image(actual[i].action->icon()), icon_image(expected_icon(expected[i].icon)))
            << actual[i].text.toStdString() << " should show " << expected[i].icon.toStdString();
    }
    // Catches entries missing from the end or added there, which the loop does not see because it
    // stops at the shorter list.
    EXPECT_EQ(actual.size(), expected.size());
}

// Checks the pointers and maps through which the rest of the window reaches its menu entries.
// Pointers are compared instead of texts: a second action with the same text would pass a text
// check, but changing its mark would leave the visible entry as it was.
TEST_F(MenusTest, MembersKeepTheirEntries) {
    MainWindow& w = window();
    const struct {
        QAction* action;
        const char* path_and_text;
    } members[] = {
        {w.reference_layer_action, "Image|Active Layer Is Reference"},
        {w.fullscreen_action, "View|Full Screen Workspace"},
        {w.resolution_gate_action, "View|Resolution Gate"},
        {w.safe_action_gate_action, "View|Safe Action Gate"},
        {w.grid_action, "View|Grid"},
        {w.offcanvas_workspace_action, "View|Unclipped Camera Workspace"},
        {w.flip_view_action, "View|Flip Canvas View"},
        {w.onion_action, "View|Onion Skin"},
    };
    // find_entry returns the action that sits in the bar, so equality means that the member and
    // the visible entry are one object.
    for (const auto& member : members) {
        EXPECT_EQ(member.action, find_entry(w, QString::fromUtf8(member.path_and_text))) << member.path_and_text;
    }

    // The lines below go through this pointer, so the test has to stop if the group was not
    // created.
    ASSERT_NE(w.workspace_group, nullptr);
    // In an exclusive group Qt clears the previous mark when another entry is checked, which keeps
    // one layout marked at a time.
    EXPECT_TRUE(w.workspace_group->isExclusive());
    EXPECT_EQ(w.workspace_actions.size(), 5u);
    // The map key has to equal the entry's text, because the layout is identified by its name:
    // MenuChecks looks up Compact Workspace in this same map.
    for (const auto& [name, action] : w.workspace_actions) {
        EXPECT_EQ(action->text(), name);
        EXPECT_EQ(action->actionGroup(), w.workspace_group);
    }
    // The eight filter entries are checkable but belong to no group, unlike the layouts above. Qt
    // therefore does not clear the old mark when another filter is checked, and code that changes
    // the filter has to set the marks itself.
    EXPECT_EQ(w.layer_filter_menu_actions.size(), 8u);
    for (const auto& [name, action] : w.layer_filter_menu_actions) {
        EXPECT_EQ(action->text(), name);
        EXPECT_TRUE(action->isCheckable());
        EXPECT_EQ(action->actionGroup(), nullptr) << name.toStdString();
    }
    ASSERT_NE(w.appearance_menu, nullptr);
    EXPECT_EQ(w.appearance_menu->title(), QStringLiteral("Appearance"));
    EXPECT_TRUE(w.appearance_group->isExclusive());
    // These codes are the map keys and also the form stored under appearance in the settings,
    // while the entries show Dark, Light and System.
    for (const char* code : {"dark", "light", "system"}) {
        // Tested before at(), which would otherwise throw on a missing code and hide which one it
        // was.
        ASSERT_TRUE(w.appearance_actions.count(QString::fromUtf8(code))) << code;
        EXPECT_EQ(w.appearance_actions.at(QString::fromUtf8(code))->actionGroup(), w.appearance_group);
    }
    ASSERT_NE(w.language_menu, nullptr);
    EXPECT_EQ(w.language_menu->title(), QStringLiteral("Interface Language"));
    EXPECT_TRUE(w.language_group->isExclusive());
    // With equal sizes, and each code looked up in the loop below, the map can hold no entry that
    // is not in LANGUAGES.
    ASSERT_EQ(w.language_actions.size(), LANGUAGES.size());
    for (const LanguageOption& language : LANGUAGES) {
        QAction* action = w.language_actions.at(language.code);
        // The entry's text is the language's label, so the code is kept in the action's data,
        // where a handler can read it without translating the label back.
        EXPECT_EQ(action->data().toString(), language.code);
        EXPECT_EQ(action->actionGroup(), w.language_group);
    }

    // Collected in the order in which the container yields them. That order matters because the
    // colour rows of the shortcut help come out in the same sequence.
    QStringList colour_keys;
    for (const auto& [key, entry] : w.colour_actions) {
        colour_keys << key;
        // The stored tuple holds the label, the action and the key text, in that order. The label
        // has to equal the menu text, since the shortcut help finds its colour rows by it.
        EXPECT_EQ(std::get<1>(entry)->text(), std::get<0>(entry)) << key.toStdString();
    }
    // The list is in menu order and not alphabetical: show_panel stands before primary. A
    // container that sorts its keys would fail here.
    EXPECT_EQ(colour_keys, (QStringList{"show_panel", "primary", "secondary", "swap", "defaults", "auto_enhance",
                                        "auto_levels", "auto_contrast", "auto_white", "auto_saturation", "auto_palette",
                                        "grayscale", "invert", "reset_adjustments"}));
    // The third value is the key as text. With nothing stored in the settings it is the default,
    // here the one that the Colour menu shows for Build Palette from Active Layer.
    EXPECT_EQ(std::get<2>(*w.colour_actions.find(QStringLiteral("auto_palette"))), QStringLiteral("Ctrl+Alt+P"));
}

// One settings file together with the check marks it should lead to. The values are filled in by
// position, so the order of the fields must agree with the cases below.
struct CheckCase {
    // Becomes the last part of the test's name, so it may hold just letters, digits and
    // underscores.
    const char* name;
    // The text of the settings file in INI form. An empty text means that nothing is stored and
    // the defaults apply.
    QByteArray settings;
    // The expected marks of the four view entries. Four neighbouring values of the same type are
    // easy to swap in a case without the compiler noticing.
    bool resolution_gate, safe_action_gate, grid, offcanvas;
    // The key in workspace_actions of the one layout that should be marked.
    const char* preset;
    // The code in appearance_actions of the one theme that should be marked.
    const char* theme;
};

// Joins the menu fixture with the cases, so each case gets a fixture, and with it a window, of its
// own.
class MenuChecks : public MenusTest, public ::testing::WithParamInterface<CheckCase> {};

// Checks that the marks shown when the window opens agree with the stored settings, and that in
// the layout, appearance and language menus just the right entry is marked.
TEST_P(MenuChecks, FollowTheStoredState) {
    const CheckCase& c = GetParam();
    // Written before the first use of window(), because the window takes its marks from the
    // settings while it is being built.
    folders.write_settings(c.settings);
    MainWindow& w = window();
    EXPECT_EQ(w.resolution_gate_action->isChecked(), c.resolution_gate);
    EXPECT_EQ(w.safe_action_gate_action->isChecked(), c.safe_action_gate);
    EXPECT_EQ(w.grid_action->isChecked(), c.grid);
    EXPECT_EQ(w.offcanvas_workspace_action->isChecked(), c.offcanvas);
    // These four marks are the same in both cases, as neither settings text mentions them: full
    // screen, flipped view and reference layer start off, and onion skin starts on.
    EXPECT_FALSE(w.fullscreen_action->isChecked());
    EXPECT_FALSE(w.flip_view_action->isChecked());
    EXPECT_TRUE(w.onion_action->isChecked());
    EXPECT_FALSE(w.reference_layer_action->isChecked());
    // Going through the whole map also shows that the other layouts are unmarked, which a check of
    // the expected one alone would miss.
    for (const auto& [name, action] : w.workspace_actions)
        EXPECT_EQ(action->isChecked(), name == QLatin1String(c.preset)) << name.toStdString();
    for (const auto& [code, action] : w.appearance_actions)
        EXPECT_EQ(action->isChecked(), code == QLatin1String(c.theme)) << code.toStdString();
    // Neither case stores a language, so the marks are compared with the language the window
    // itself is using and not with a fixed code.
    for (const auto& [code, action] : w.language_actions)
        EXPECT_EQ(action->isChecked(), code == w.interface_language) << code.toStdString();
}

// The second case stores the opposite of the default for each of the four view marks and picks
// another layout and theme. An entry with a fixed mark, or one that ignores the settings,
// therefore fails in at least one of the two cases.
INSTANTIATE_TEST_SUITE_P(
    Settings, MenuChecks,
    ::testing::Values(CheckCase{"Defaults", "", true, true, false, true, "Compact Workspace", "dark"},
                      CheckCase{"Stored",
                                "appearance=light\nworkspacePreset=Animation Workspace\n"
                                "[view]\nshowResolutionGate=false\nshowSafeActionGate=false\nshowGrid=true\n"
                                "allowOffcanvasWorkspace=false\n",
                                false, false, true, false, "Animation Workspace", "light"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every key shown in the bar is bound on one entry at most; the rest show it
// with a widget-only context.
TEST_F(MenusTest, EachKeyIsBoundOnceOnTheFirstEntryInMenuOrder) {
    // When two enabled actions in a window share a key at window level, Qt regards the key as
    // ambiguous and triggers neither. An action with the widget-only context still shows the key
    // in the menu but does not compete for it. The test gathers who shows a key and who holds it,
    // and then compares the two.
    std::vector<BarLine> lines;
    dump_menu(window().menuBar()->actions(), QString(), lines);
    // Key to the entries that hold it at window level, in menu order, so a failure can name all
    // the holders.
    QMap<QString, QStringList> bound;
    // Key to the number of entries that display it, whatever their context.
    QMap<QString, int> shown;
    for (const BarLine& line : lines) {
        // Passes over separators, submenu titles and entries without a key. Otherwise the many
        // keyless entries would be counted together under an empty key.
        if (!line.action || line.action->shortcut().isEmpty()) continue;
        // The portable text does not depend on platform or language, so it can serve as the map
        // key and be compared with the literals below.
        const QString key = line.action->shortcut().toString(QKeySequence::PortableText);
        ++shown[key];
        const Qt::ShortcutContext context = line.action->shortcutContext();
        // Any other context would fall outside the two counts. An application-wide shortcut, for
        // instance, would compete with window shortcuts and still not be listed in bound.
        ASSERT_TRUE(context == Qt::WindowShortcut || context == Qt::WidgetShortcut) << line.text.toStdString();
        if (context == Qt::WindowShortcut) bound[key] << line.text.section(QLatin1Char('|'), 0, 1);
    }
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        // Ctrl+Shift+D is the one exception: two entries show it and none of them may hold it. The
        // keys that appear on a single entry must be held by that entry.
        const int expected = it.key() == QLatin1String("Ctrl+Shift+D") ? 0 : 1;
        // value() gives an empty list for a key that nobody holds, so such a key is reported as 0
        // holders instead of being skipped.
        EXPECT_EQ(bound.value(it.key()).size(), expected)
            << it.key().toStdString() << " bound on " << bound.value(it.key()).join(", ").toStdString();
    }
    // The keys that occur more than once, with the entry that must hold each. The holder is the
    // first in menu order: Ctrl+Alt+W stands in both View and Animation, and the View entry has it
    // because View comes earlier in the bar.
    const struct {
        // Used directly to look up the maps, so it has to be in Qt's portable spelling already.
        const char* key;
        // How many entries show the key, written as text and compared with the number turned into
        // text.
        const char* count;
        // Path and text in the form that find_entry uses, with doubled ampersands.
        const char* entry;
    } decided[] = {
        {"Alt+C", "2", "Edit > Frame Clipboard|Copy Selected Frames"},
        {"Alt+X", "2", "Edit > Frame Clipboard|Cut Selected Frames"},
        {"Ctrl+Alt+W", "2", "View|Unclipped Camera Workspace"},
        {"Ctrl+Shift+L", "3", "File > Library|Open Pose && Shape Library"},
        {"Ctrl+Alt+Shift+I", "2", "File > Import|Pose && Shape Library Bundle"},
        {"Ctrl+Shift+M", "2", "View|Floating Color Mixer"},
        {"Ctrl+Shift+P", "2", "View|Edit Perspective Guide"},
        {"Ctrl+Alt+A", "2", "File > Import|Replace Timeline WAV Audio"},
        {"Ctrl+Alt+N", "2", "File|New Workspace Window"},
        {"Ctrl+Alt+O", "2", "File|Open in New Workspace Window"},
        {"Ctrl+Alt+Shift+C", "2", "Edit > Canvas Transfer|Copy Merged Canvas"},
        {"Ctrl+Alt+Shift+V", "2", "Edit > Canvas Transfer|Paste Canvas as New Layer"},
        {"Ctrl+Alt+Shift+D", "2", "Edit > Canvas Transfer|Duplicate Merged Canvas to New Window"},
    };
    for (const auto& d : decided) {
        const QString key = QString::fromUtf8(d.key);
        EXPECT_EQ(QString::number(shown.value(key)), QString::fromUtf8(d.count)) << d.key;
        // Comparing the whole list checks two things at once: that there is a single holder and
        // that it is the right one.
        EXPECT_EQ(bound.value(key), QStringList{QString::fromUtf8(d.entry)}) << d.key;
    }
    // The loop over shown accepts no holder for this key, so its presence on two entries is
    // checked separately. Without this line the test would also pass if the key vanished from the
    // menus.
    EXPECT_EQ(shown.value(QStringLiteral("Ctrl+Shift+D")), 2);
}

// One settings text and what should become of a single colour key in the menu, in the shortcut
// context and in the shortcut help.
struct ColourKeyCase {
    // Becomes part of the test's name, so it has to be a plain identifier.
    const char* name;
    // INI text with a colourHotkeys section. A key missing from it and a key stored with an empty
    // value are two different cases.
    QByteArray settings;
    const char* key;              // the colour key under test
    const char* shortcut;         // portable text the entry carries ("" for none)
    const char* help;             // what the help shows for it
    Qt::ShortcutContext context;  // unused when there is no key
};

// Gives each key case its own window, because a stored key is read when the menus are built.
class ColourKeys : public MenusTest, public ::testing::WithParamInterface<ColourKeyCase> {};

// Follows one colour key from the settings to the three places where it has an effect, so that the
// menu and the help cannot drift apart.
TEST_P(ColourKeys, FollowTheStoredKeyOrItsDefault) {
    const ColourKeyCase& c = GetParam();
    folders.write_settings(c.settings);
    MainWindow& w = window();
    // find() returns a pointer to the entry and not an iterator, so a missing key shows as null.
    // The pointer is used again further down to read the label for the help row.
    const auto* entry = w.colour_actions.find(QString::fromUtf8(c.key));
    ASSERT_NE(entry, nullptr);
    QAction* action = std::get<1>(*entry);
    EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), QString::fromUtf8(c.shortcut));
    // Without a key there is nothing to bind, so the context is left unchecked. The value given in
    // the StoredEmpty case is merely a filler.
    if (!action->shortcut().isEmpty()) {
        EXPECT_EQ(action->shortcutContext(), c.context);
    }

    const std::vector<ShortcutHelpRow> rows = w._shortcut_help_rows();
    // The row is found by category and label together, because the help also contains rows of
    // other categories. The label comes from the entry itself, so the test does not repeat it.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const ShortcutHelpRow& r) {
        return std::get<0>(r) == QLatin1String("Colour") && std::get<1>(r) == std::get<0>(*entry);
    });
    // Stops before the end iterator would be read, which happens when the row is missing or has
    // another label.
    ASSERT_NE(row, rows.end());
    // For an entry without a key the help shows the word Unassigned instead of an empty cell,
    // while the action's shortcut stays empty.
    EXPECT_EQ(std::get<2>(*row), QString::fromUtf8(c.help));
}

// With nothing stored, swap takes Alt+X, which Cut Selected Frames already holds, so it shows the
// key with the widget-only context. A stored empty value removes the key instead of bringing back
// the default. Ctrl+Alt+9 is free and is bound. Alt+V belongs to Paste Frames, so swap does not
// get it. P appears in no default menu entry, yet the help gives it to the Pencil tool, so it too
// counts as taken.
INSTANTIATE_TEST_SUITE_P(Settings, ColourKeys,
                         ::testing::Values(ColourKeyCase{"NothingStored", "", "swap", "Alt+X", "Alt+X",
                                                         Qt::WidgetShortcut},
                                           ColourKeyCase{"StoredEmpty", "[colourHotkeys]\nswap=\n", "swap", "",
                                                         "Unassigned", Qt::WindowShortcut},
                                           ColourKeyCase{"StoredKey", "[colourHotkeys]\nswap=Ctrl+Alt+9\n", "swap",
                                                         "Ctrl+Alt+9", "Ctrl+Alt+9", Qt::WindowShortcut},
                                           ColourKeyCase{"OntoAnEarlierEntrysKey", "[colourHotkeys]\nswap=Alt+V\n",
                                                         "swap", "Alt+V", "Alt+V", Qt::WidgetShortcut},
                                           ColourKeyCase{"OntoAWindowKey", "[colourHotkeys]\nprimary=P\n", "primary",
                                                         "P", "P", Qt::WidgetShortcut}),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares all help rows in order: first the fixed ones, then one for each colour action with its
// current key, which here is the default. The list is written out in full so that a row that moves
// or changes its wording is noticed.
TEST_F(MenusTest, ShortcutHelpListsTheFixedRowsThenTheColourRows) {
    // These are help texts and not menu texts. An ampersand is written once, and the last column
    // may describe a gesture such as Alt+Drag that is not a key sequence.
    const char* const fixed[] = {
        "Help|Shortcut Help|F1",
        "File|New Project|Ctrl+N",
        "File|Open Project|Ctrl+O",
        "File|Project Manager|Ctrl+Shift+O",
        "File|Save|Ctrl+S",
        "File|Save As|Ctrl+Shift+S",
        "File|Exit|Alt+F4",
        "Edit|Undo|Ctrl+Z",
        "Edit|Redo|Ctrl+Y",
        "Edit|Copy Selection|Ctrl+C",
        "Edit|Cut Selection|Ctrl+X",
        "Edit|Paste Selection|Ctrl+V",
        "Edit|Delete Selection|Delete",
        "Frames|Copy Selected Frames|Alt+C",
        "Frames|Cut Selected Frames|Alt+X",
        "Frames|Paste Frames|Alt+V",
        "Frames|Delete Selected Frames|Alt+Delete",
        "Edit|Delete Selected Frames|Delete",
        "Edit|Add Frame|Insert",
        "Edit|Remove Frame|Shift+Delete",
        "Edit|Select All Drawing|Ctrl+A",
        "Edit|Clear Drawing Selection|Ctrl+Shift+A",
        "View|Reset View|Home",
        "View|Viewport Zoom|Shift+Right Drag or Mouse Wheel",
        "View|Resolution Gate|Ctrl+Alt+R",
        "View|Safe Action Gate|Ctrl+Alt+S",
        "View|Grid|Ctrl+Alt+G",
        "View|Unclipped Camera Workspace|Ctrl+Alt+W",
        "View|Flip Canvas View|F",
        "View|Onion Skin|O",
        "Interface|Cycle Dark, Light, System appearance|Header theme icon",
        "Interface|Switch workspace layout|Header workspace list",
        "Playback|Play / Stop|Shift+Space",
        "Playback|Previous Frame|- or Left Arrow",
        "Playback|Next Frame|+ or Right Arrow",
        "Playback|Previous Drawing Key|,",
        "Playback|Next Drawing Key|.",
        "Drawing Tools|Pencil|P",
        "Drawing Tools|Brush|B",
        "Drawing Tools|Pen Curve|C",
        "Drawing Tools|Polyline|Shift+C",
        "Polyline|Commit open polyline|Enter or Shift+Right Click",
        "Polyline|Close polyline|Click first point or Ctrl+Enter",
        "Polyline|Delete last point|Backspace or Delete",
        "Polyline|Cancel active polyline|Esc",
        "Pen Curve|Commit curve|Enter or Shift+Right Click",
        "Pen Curve|Close and commit curve|Ctrl+Enter",
        "Pen Curve|Delete selected curve point|Backspace or Delete",
        "Pen Curve|Cancel active curve|Esc",
        "Pen Curve|Break mirrored handle|Alt+Drag",
        "Drawing Tools|Colour Blender|M",
        "Drawing Tools|Hard Eraser|E",
        "Drawing Tools|Soft Eraser|Shift+E",
        "Drawing Tools|Selection (current mode)|V",
        "Drawing Tools|Lasso Select|L",
        "Drawing Tools|Rectangle Select|Shift+L",
        "Drawing Tools|Transform|T",
        "Selection Warp|Activate current warp mesh|W",
        "Selection Warp|Apply active warp|Enter",
        "Selection Warp|Cancel active warp|Esc",
        "Selection Warp|Reset lattice points|R",
        "Selection Warp|Move entire lattice|Ctrl+Drag inside mesh",
        "Selection Warp|Constrain point movement|Shift+Drag",
        "Drawing Tools|Edit Transform Pivot|D",
        "Drawing Tools|Reset Transform Pivot|Shift+D",
        "Drawing Tools|Shape|S",
        "Drawing Tools|Fill Tool|G",
        "Drawing Tools|Text|X",
        "Creative Tools|Linear Gradient|Shift+G",
        "Creative Tools|Edit Perspective Guide|Ctrl+Shift+P",
        "Creative Tools|Floating Color Wheel|Ctrl+Shift+W",
        "Creative Tools|Floating Brush Studio|Ctrl+Shift+B",
        "Creative Tools|Import Custom Brush Texture|Ctrl+Shift+T",
        "Design|Change Selected Motion Text Color|Ctrl+Alt+C",
        "Library|Pose & Shape Library|Ctrl+Shift+L",
        "Library|Import Library Bundle|Ctrl+Alt+Shift+I",
        "Library|Export Library Bundle|Ctrl+Alt+Shift+E",
        "Drawing Tools|Eyedropper|I",
        "Drawing Tools|Hand / Pan|H",
        "Drawing Tools|Decrease Brush Size|[",
        "Drawing Tools|Increase Brush Size|]",
        "Layers|Add Raster Layer|Ctrl+Shift+N",
        "Layers|Add Text Layer|Ctrl+Alt+T",
        "Layers|Create Group from Selected Layers|Ctrl+G",
        "Layers|Duplicate Selected Layers with Animation|Ctrl+J",
        "Animation|Set Camera / Layer / Group Key|K",
        "Animation|Delete Camera / Layer / Group Key|Shift+K",
        "Animation|Previous Animation Key|Alt+,",
        "Animation|Next Animation Key|Alt+.",
        "Animation|Create Auto Tween|Ctrl+Alt+W",
        "Animation|Create Transform Loop|Ctrl+Alt+L",
        "Animation|Break Transform Loop|Ctrl+Alt+B",
        "Colour|Show Colour Adjustments|Ctrl+Shift+C",
        "Colour|Choose Drawing Colour|Alt+C",
        "Colour|Choose Secondary Colour|Alt+Shift+C",
        "Colour|Swap Primary / Secondary|Alt+X",
        "Colour|Reset Primary / Secondary Colours|Alt+D",
        "Colour|Auto Enhance|Ctrl+Alt+E",
        "Colour|Auto Levels|Ctrl+Alt+1",
        "Colour|Auto Contrast|Ctrl+Alt+2",
        "Colour|Auto White Balance|Ctrl+Alt+3",
        "Colour|Auto Saturation|Ctrl+Alt+4",
        "Colour|Build Palette from Active Layer|Ctrl+Alt+P",
        "Colour|Toggle Grayscale|Ctrl+Alt+5",
        "Colour|Toggle Invert|Ctrl+Alt+6",
        "Colour|Reset Active Layer Colour|Ctrl+Alt+0",
    };
    const std::vector<ShortcutHelpRow> rows = window()._shortcut_help_rows();
    QStringList actual;
    // Joining the three parts with a bar gives the form of the list above, so one comparison
    // covers category, command and shortcut.
    for (const auto& [category, command, shortcut] : rows) actual << QStringList{category, command, shortcut}.join('|');
    QStringList expected;
    for (const char* row : fixed) expected << QString::fromUtf8(row);
    // Walks the shared length and stops at the first difference, since one inserted row would
    // shift all those after it.
    for (int i = 0; i < std::min(actual.size(), expected.size()); ++i)
        ASSERT_EQ(actual[i].toStdString(), expected[i].toStdString()) << "row " << i;
    // Reports rows missing from the end or added there, which the loop leaves out.
    EXPECT_EQ(actual.size(), expected.size());
    // 92 fixed rows and 14 colour rows make the 106 listed above. A new fixed row changes this
    // number, the list and the row count in the next test.
    EXPECT_EQ(fixed_shortcut_help_rows().size(), 92u);
}

// Triggers the three help entries and lets the fake stand in for running the dialogs. The callback
// looks at each dialog while it exists and notes its kind, so the order and the content can be
// checked afterwards.
TEST_F(MenusTest, HelpEntriesRunTheirDialogsThroughTheSeam) {
    MainWindow& w = window();
    FakeDialogSeam& fake = seam();
    QStringList seen;
    // Set before the first trigger, because it is called while an entry runs its dialog. It
    // captures local variables by reference, which holds as long as the dialogs run within this
    // test.
    fake.on_exec = [&](QDialog* dialog) {
        // The main window has to be the parent, so that the dialog stays above it and is modal to
        // the right window.
        EXPECT_EQ(dialog->parentWidget(), &w);
        // The dialog arrives as a plain QDialog, so its class is found by casting. A dialog of
        // another class adds nothing to seen, and the comparison at the end then fails.
        if (auto* help = qobject_cast<ShortcutHelpDialog*>(dialog)) {
            int rows = 0;
            // The NoChildren flag visits items without children, so an item that merely groups
            // others is not counted as a row.
            for (QTreeWidgetItemIterator it(help->tree, QTreeWidgetItemIterator::NoChildren); *it; ++it) ++rows;
            seen << QStringLiteral("help %1").arg(rows);
        } else if (auto* about = qobject_cast<AboutDialog*>(dialog)) {
            seen << QStringLiteral("about");
            // The button is found by its text and clicked while the dialog is still running. The
            // request to open the site therefore passes through the same fake.
            for (QPushButton* button : about->findChildren<QPushButton*>())
                if (button->text() == QLatin1String("Open Official Website")) button->click();
        } else if (qobject_cast<CreativeQuickStartDialog*>(dialog)) {
            seen << QStringLiteral("quick start");
        }
    };
    // find_entry gives the live action, so triggering it follows the same route as a click in the
    // menu.
    find_entry(w, QStringLiteral("Help|Shortcut Help"))->trigger();
    find_entry(w, QStringLiteral("Help|Creative Tools Quick Start"))->trigger();
    find_entry(w, QStringLiteral("Help|About Ombrevale 2D"))->trigger();
    // The 106 rows are the 92 fixed ones and the 14 colour actions, which shows that the dialog
    // received the full list and not just the fixed part.
    EXPECT_EQ(seen, (QStringList{"help 106", "quick start", "about"}));
    const auto urls = fake.of_kind(QStringLiteral("open_url"));
    // Has to stop on a mismatch, because the next line reads the first element. It also shows that
    // the other two dialogs opened no page.
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].url, QUrl(QString::fromLatin1(OFFICIAL_WEBSITE)));
}

// Every export and frame import runs: none refuses, and cancelling its first
// dialog shows no box.
TEST_F(MenusTest, EveryExportAndFrameImportEntryRunsItsOperation) {
    // Triggers the entries one after another in the same window, with the fake answering their
    // dialogs.
    MainWindow& w = window();
    FakeDialogSeam& fake = seam();
    QStringList entries;
    // The names are read from the live Export menu, so an entry added there is run without being
    // listed here. The names are gathered first and looked up again later, in the form that
    // find_entry expects.
    for (QAction* action : w.menuBar()->actions()) {
        if (action->text() != QLatin1String("Export") || !action->menu()) continue;
        for (QAction* entry : action->menu()->actions())
            if (!entry->isSeparator()) entries << QStringLiteral("Export|") + entry->text();
    }
    // Guards against an empty or shortened list, with which the loop below would pass without
    // running much.
    ASSERT_EQ(entries.size(), 9);
    // These entries sit in the Image menu, where most neighbours do something else, so they are
    // named one by one.
    entries << QStringLiteral("Image|Export Current Frame PNG")
            << QStringLiteral("Image|Import Image Sequence as Animation")
            << QStringLiteral("Image|Import Movie Frames as Animation");
    for (const QString& entry : entries) {
        SCOPED_TRACE(entry.toStdString());
        QAction* action = find_entry(w, entry);
        // Stops before the action is triggered if a name no longer leads to an entry.
        ASSERT_NE(action, nullptr);
        // Clears what the previous entry asked for, so the checks below see the requests of this
        // one.
        fake.requests.clear();
        action->trigger();
        // Cancelling has to count as a good outcome. The reason is printed on failure, because it
        // tells why the operation refused.
        EXPECT_TRUE(w.exporter->last_outcome().ok) << w.exporter->last_outcome().reason.toStdString();
        // The outcome could still be the one left by the entry before. A recorded request shows
        // that this entry really started its work and got as far as a dialog.
        EXPECT_FALSE(fake.requests.empty());
        // Cancelling is the user's own choice, so neither an error nor a confirmation may follow
        // it.
        EXPECT_TRUE(fake.of_kind(QStringLiteral("message")).empty());
    }
}

// Checks the button's place, texts and size rules through its properties, and its colours by
// drawing it, since a style sheet cannot be read back as colours from the widget.
TEST_F(MenusTest, DonationButtonSitsInTheCornerWithItsLook) {
    MainWindow& w = window();
    QPushButton* button = w.donation_button;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(w.menuBar()->cornerWidget(Qt::TopRightCorner), button);
    EXPECT_EQ(button->text(), QStringLiteral("Support / Donate"));
    EXPECT_EQ(button->objectName(), QStringLiteral("DonationSupportButton"));
    // The same sentence serves as the tooltip and as the status bar text, so it is kept in one
    // variable for both checks.
    const QString tip = QStringLiteral("Support Ombrevale - open the donation page in your browser");
    EXPECT_EQ(button->toolTip(), tip);
    EXPECT_EQ(button->statusTip(), tip);
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button->minimumHeight(), 24);
    // Fixed in both directions, so the button keeps the size of its hint and is not stretched by
    // the space around it.
    EXPECT_EQ(button->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(button->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // The look comes from the button's own sheet: its colours show in a grab.
    button->ensurePolished();
    // The size hint depends on the style sheet's padding and border, so it is read after the
    // button has been polished. Resizing by hand spares the test from showing the window to get a
    // layout.
    button->resize(button->sizeHint());
    const QImage image = button->grab().toImage();
    // Two rows down lies the fill, above the label's text. The middle column keeps the sample away
    // from the corners, where rounding or smoothing could mix colours.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 2).name(), QStringLiteral("#2f9e44"));
    // Row 0 is the top edge, where the darker border colour has to appear.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 0).name(), QStringLiteral("#237a34"));
}

// Whether the system manages to open the page, which decides between a status message and a
// warning box.
struct DonationCase {
    const char* name;
    // The answer that the fake gives to the request to open the page.
    bool opened;
};

// Runs the same click once for each answer, on a new window each time.
class Donation : public MenusTest, public ::testing::WithParamInterface<DonationCase> {};

// Both outcomes start with one attempt to open the page. After that the user must be told in
// exactly one way: by the status bar on success, or by a box when it failed.
TEST_P(Donation, OpensThePageOrShowsItsAddress) {
    MainWindow& w = window();
    FakeDialogSeam& fake = seam();
    // The answer has to be queued before the click, because the request is made and answered while
    // the click is handled.
    fake.url_results.push_back(GetParam().opened);
    w.donation_button->click();
    const auto urls = fake.of_kind(QStringLiteral("open_url"));
    // Checked in both cases: a refusal must not lead to a second attempt.
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].url, QUrl(QString::fromLatin1(DONATION_URL)));
    const auto boxes = fake.of_kind(QStringLiteral("message"));
    // On success a box would only be in the way, so the message goes to the status bar and no box
    // may appear.
    if (GetParam().opened) {
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(w._status_bar->currentMessage(), QStringLiteral("Opened Ombrevale support page in your browser"));
    } else {
        // Stops before the first box is read if none was shown.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        // The box belongs to the window whose button was clicked, which matters when several
        // workspace windows are open.
        EXPECT_EQ(boxes[0].parent, &w);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Support Ombrevale"));
        // The text includes the address, so that the user can still reach the page by hand when
        // the browser did not open.
        EXPECT_EQ(boxes[0].text, QStringLiteral("Could not open the donation page in your default browser.\n\n") +
                                     QString::fromLatin1(DONATION_URL));
    }
}

// One case for each branch of the test, named after what happens to the request.
INSTANTIATE_TEST_SUITE_P(Desktop, Donation,
                         ::testing::Values(DonationCase{"Opened", true}, DonationCase{"Refused", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds an entry whose command throws and triggers it twice. The exception has to be caught
// inside the entry, because Qt does not support exceptions that pass through its signal handling.
TEST_F(MenusTest, AnEntryWhoseCommandFailsShowsTheErrorAndGoesOn) {
    MainWindow& w = window();
    // The fake goes into AppContext and not into the window through seam(), because the error box
    // is asked for through the shared seam. TearDown removes it again.
    auto process_seam = std::make_unique<FakeDialogSeam>();
    // Kept before the move, since AppContext owns the fake afterwards and the test still has to
    // read its requests.
    FakeDialogSeam* boxes = process_seam.get();
    AppContext::instance().set_dialog_seam(std::move(process_seam));
    QMenu menu;
    int runs = 0;
    // The text has a doubled ampersand on purpose, so that the message below can show how the menu
    // text is turned into plain text.
    QAction* action = w._menu_action(&menu, QStringLiteral("Pose && Shape Library"), [&] {
        ++runs;
        throw FileError("the library file is gone");
    });
    action->trigger();
    // The second trigger shows that a failure neither disables the entry nor leaves it in a state
    // that swallows later commands.
    action->trigger();
    EXPECT_EQ(runs, 2);
    const auto critical = boxes->of_kind(QStringLiteral("message"));
    // One box for each failed run: the error is reported again and not just the first time.
    ASSERT_EQ(critical.size(), 2u);
    EXPECT_EQ(critical[0].icon, QMessageBox::Critical);
    // The message is the entry's text with && turned into &, then the word failed, an empty line
    // and the text of the exception.
    EXPECT_EQ(critical[0].text, QStringLiteral("Pose & Shape Library failed.\n\nthe library file is gone"));
}

// Covers the function that builds menu entries, once with just the required arguments and once
// with all of them. It uses a menu of its own, so the entries of the built bar do not get in the
// way.
TEST_F(MenusTest, MenuActionTakesTheGivenTextKeyCheckAndIcon) {
    MainWindow& w = window();
    QMenu menu;
    int runs = 0;
    // A filled pixmap is enough to make an icon that is not null, without depending on the drawn
    // icons of the program.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    // Leaves out key, check mark and icon, so the checks below show what an entry gets by default.
    QAction* plain = w._menu_action(&menu, QStringLiteral("Plain"), [&] { ++runs; });
    QAction* full = w._menu_action(
        &menu, QStringLiteral("Full"), [&] { ++runs; }, QStringLiteral("Ctrl+Alt+Shift+I"), true, QIcon(pixmap));
    // The function adds the action to the menu itself, in the order of the calls. The caller does
    // not have to add it again.
    EXPECT_EQ(menu.actions(), (QList<QAction*>{plain, full}));
    EXPECT_TRUE(plain->shortcut().isEmpty());
    EXPECT_FALSE(plain->isCheckable());
    // A null icon and not an empty picture, so the menu leaves no drawn icon beside the text.
    EXPECT_TRUE(plain->icon().isNull());
    // Built from key codes instead of text, so the check does not rest on the same parsing that
    // turned the given text into a key.
    EXPECT_EQ(full->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_I));
    // The window's own bar already shows this key on two entries, yet the new action still gets
    // the window context. Settling repeated keys is therefore not done by _menu_action but is a
    // separate step for the finished bar.
    EXPECT_EQ(full->shortcutContext(), Qt::WindowShortcut);
    EXPECT_TRUE(full->isCheckable());
    EXPECT_FALSE(full->icon().isNull());
    full->trigger();  // checks it
    full->trigger();  // unchecks it: the command runs either way
    // Both runs come from the checkable entry, once when it became checked and once when it became
    // unchecked. The plain entry was not triggered and adds nothing.
    EXPECT_EQ(runs, 2);
}

// Checks the grouping without a window. Groups appear in the order in which their category is
// first seen, and records keep their order within a group.
TEST(DesignMenuRules, TemplatesGroupByCategoryInTheOrderFirstMet) {
    // Each record gives id, name and category. The third one returns to Social after another
    // category, to show that it joins the existing group. The second and the fifth have no
    // category, and the third has no name.
    const std::vector<DesignMenuRecord> templates{
        {"a", "Alpha", "Social"}, {"b", "Beta", ""}, {"c", "", "Social"}, {"d", "Delta", "Print"}, {"e", "Echo", ""}};
    QStringList groups;
    for (const DesignTemplateGroup& group : design_template_groups(templates)) {
        // Writes a group as one line, so that a single comparison covers the group order, the
        // record order and the labels.
        QStringList names;
        for (const DesignMenuRecord& record : group.records) names << design_record_label(record);
        groups << group.category + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    }
    // Alpha opens Social, Beta without a category opens Graphic, and c then joins Social under its
    // id because its name is empty. Delta opens Print, and Echo joins Graphic, which stays ahead
    // of Print because it was met first.
    EXPECT_EQ(groups, (QStringList{"Social: Alpha, c", "Graphic: Beta, Echo", "Print: Delta"}));
    // No templates means no groups at all, not one empty Graphic group.
    EXPECT_TRUE(design_template_groups({}).empty());
}

// Checks how the camera and loop flags of a preset decide its submenu and the values it is applied
// with. All four combinations are listed, so a change to the rule shows up in the row concerned.
TEST(DesignMenuRules, MotionPresetsGoToTheCameraOrTheLayerSubmenu) {
    const struct {
        const char* name;
        // The input flags. A camera preset goes to the camera submenu whether or not it also
        // loops.
        bool camera, loop;
        // The expected submenu: true for Camera Motion Presets and false for Layer Motion Presets.
        bool camera_menu;
        const char* target;
        // Either flag raises the length from 24 to 48 frames, and both together still give 48. The
        // stagger is 4 for layer presets and 0 for camera ones, so looping alone leaves it at 4.
        int frames, stagger;
    } cases[] = {
        {"plain", false, false, false, "selected", 24, 4},
        {"loop", false, true, false, "selected", 48, 4},
        {"camera", true, false, true, "camera", 48, 0},
        {"camera and loop", true, true, true, "camera", 48, 0},
    };
    for (const auto& c : cases) {
        DesignMenuRecord record;
        // Id and name are the same in each case, so the differences between the results come from
        // the two flags alone.
        record.id = "id";
        record.name = "Name";
        record.camera = c.camera;
        record.loop = c.loop;
        const MotionMenuChoice choice = motion_menu_choice(record);
        // The case name is added to each check, because the values by themselves do not tell which
        // combination failed.
        EXPECT_EQ(choice.camera_menu, c.camera_menu) << c.name;
        EXPECT_EQ(choice.target, QString::fromUtf8(c.target)) << c.name;
        EXPECT_EQ(choice.frames, c.frames) << c.name;
        EXPECT_EQ(choice.stagger, c.stagger) << c.name;
    }
}

}  // namespace
}  // namespace ov::test
