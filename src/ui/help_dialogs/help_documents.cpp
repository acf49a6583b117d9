// The fixed documents of the help dialogs. Written in English like every
// visible text; the dialogs show them as they are.
#include "ui/help_dialogs/help_dialogs.h"

namespace ov {

// A reserved domain: the product names no real address.
const char OFFICIAL_WEBSITE[] = "https://www.ombrevale.example/";

// The header included above declares this array extern. Without that declaration a const array at
// namespace scope would be private to this source file and the dialogs could not link to it. They
// see no array size, so the text is read up to its terminating zero and must not contain one
// earlier. The link near the end spells out the address separately from OFFICIAL_WEBSITE, so a
// change of address has to be made in both places. The body background matches the colour
// AboutDialog gives its panel and browser, which avoids a visible seam around the text.
const char ABOUT_HTML[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<style>
body { color:#E8E8E8; background-color:#24272B; font-family:"Segoe UI", sans-serif; font-size:12pt; line-height:1.55; }
h1 { color:#F1C75B; font-size:24pt; margin-bottom:14px; }
p { margin-bottom:14px; }
a { color:#69C8FF; text-decoration:none; }
.notice { border-left:4px solid #C79B2F; padding-top:10px; padding-bottom:10px; padding-left:14px; padding-right:14px; background-color:#2E3237; }
.footer { color:#C7CBD0; font-style:italic; margin-top:22px; }
</style></head>
<body>
<h1>About Ombrevale 2D</h1>
<p>Ombrevale 2D is professional animation software for animators, artists, students and creators who bring drawings to life frame by frame.</p>
<p>It is built for Windows and focuses on fast workflows, smooth drawing, real-time animation playback and production-friendly tools for 2D animation pipelines.</p>
<div class="notice"><p><b>Made by the Ombrevale 2D team.</b><br><b>All rights reserved.</b></p></div>
<p>The design of Ombrevale 2D, its drawing engine and the technology behind it are the work of the Ombrevale 2D team, who hold every right in them.</p>
<p>For help, tutorials, demonstrations, support and answers to your questions, visit the official web site.</p>
<p><a href="https://www.ombrevale.example/">The official Ombrevale 2D web site</a></p>
<p class="footer">Created with passion for animators worldwide.</p>
</body></html>
)html";

// The raw literal lets quotes and backslashes stand unescaped and ends only at a closing
// parenthesis followed by html and a quote. It is still HTML, so a literal ampersand or less-than
// sign must be written as an entity. The arrows are entities too, which keeps the source plain
// ASCII. Qt's rich text supports only part of HTML and CSS, so check new markup in the dialog, not
// in a web browser. Menu names, keys and limits are plain prose here, so changing a command
// elsewhere does not update them. The guide has no links at present; one added here would go
// through route_links.
const char CREATIVE_HELP_HTML[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<style>
body { color:#E8E8E8; background-color:#24272B; font-family:"Segoe UI", sans-serif; font-size:11pt; line-height:1.48; }
h1, h2 { color:#F1C75B; }
code { color:#78D4EE; }
.tip { background-color:#2E3237; border-left:4px solid #53B8D1; padding-top:8px; padding-bottom:8px; padding-left:12px; padding-right:12px; }
</style></head>
<body>
<h1>Creative Tools Quick Start</h1>

<h2>1. Choose a brush</h2>
<p>Open <b>View &rarr; Floating Brush Studio</b>, pick a category and then a pencil, ink, paint, texture, blend, eraser or stamp preset. Raise <b>Streamline</b> for cleaner animation lines, and keep <b>Flow</b> and <b>Scatter</b> low for fast everyday drawing.</p>

<h2>2. Paint inside a selection</h2>
<p>Choose <b>Rectangle Select</b> or <b>Lasso Select</b> and one of the operations <b>Replace</b>, <b>Add</b>, <b>Subtract</b> or <b>Intersect</b>. Holding <code>Shift</code> adds, <code>Alt</code> subtracts and <code>Shift+Alt</code> intersects for the moment. When you switch back to a brush the selection stays active and keeps the paint inside it.</p>

<h2>3. Warp or lattice-deform a selection</h2>
<p>With a rectangle or lasso selection, press <code>W</code> or use <b>Edit &rarr; Selection Warp / Lattice</b>. Choose <b>Free Warp 2 x 2</b> or a <b>3 x 3</b>, <b>4 x 4</b> or <b>5 x 5</b> lattice. Dragging a control point deforms the picture locally, <code>Ctrl</code>-drag inside the mesh moves the whole lattice and <code>Shift</code>-drag keeps the movement on one axis. <code>Enter</code> applies, <code>R</code> resets and <code>Esc</code> cancels. The warp works on pixels inside and outside the camera canvas and makes one undo step.</p>

<h2>4. Apply a gradient</h2>
<p>Set the primary and secondary colours, choose <b>Creative &rarr; Linear Gradient</b> or <b>Radial Gradient</b> and drag across the canvas. An active selection keeps the gradient inside it.</p>

<h2>5. Use perspective and rulers</h2>
<p><b>Perspective Guide</b> and <b>Cross Rulers</b> are toggle buttons. While one is on, <b>Pencil</b>, <b>Brush</b>, <b>Line</b> and <b>Arrow</b> drawing snaps to the closest guide direction. <b>Edit Guide on Canvas</b> only moves the horizon or the vanishing points. Holding <code>Shift</code> before you draw makes one straight brush stroke in the drag direction.</p>

<h2>6. Fill enclosed areas</h2>
<p>Select <b>Fill (G)</b>. Click one region, or drag across several enclosed regions and release to fill every region the stroke touched. No temporary fill preview is shown.</p>

<h2>7. Create a custom stamp</h2>
<p>Choose <b>Creative &rarr; Import Custom Stamp</b>. A transparent PNG works as it is; in an opaque image white becomes transparent and dark artwork becomes the stamp. Spacing, scatter and rotation are set in <b>Brush Studio</b>.</p>

<div class="tip"><p><b>Performance:</b> drawing outside the canvas writes only the sparse tiles a stroke touches, visible painting decodes only the tiles in the exposed viewport, live edits batch their cache invalidation, and custom stamp sources are limited to 512 px while stamps are cached as the program runs.</p></div>
</body></html>
)html";

}  // namespace ov
