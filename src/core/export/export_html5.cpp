// The HTML5 player page: one self-contained page holding every distinct frame
// picture as a PNG data URI, the manifest of the animation and an inline
// player drawing with WebGL, or with the 2D canvas where WebGL is missing.

#include <QFileInfo>

#include "core/constants.h"
#include "core/dialog_seam/dialog_seam.h"
#include "core/export/export_controller.h"
#include "core/export/export_media_files.h"
#include "core/export/export_web_files.h"
#include "core/json_util.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_process.h"

namespace ov {

namespace {

// Builds the page by two nested splices: the manifest goes into the page's script, and the
// pictures go into the manifest's asset list. _export_html5_file gives _export_web_file a builder
// that returns only the text before, around and after the pictures, so the builder itself never
// copies picture data. In the browser the script waits until each picture has decoded or failed,
// then starts its clock, derives the frame from the elapsed time and redraws only when that frame
// changes. The markers here must match the text in PAGE and the placeholder in the manifest.
const QByteArray MANIFEST_MARKER = QByteArrayLiteral("/*@ombrevale-manifest@*/");
// The quotes are part of the marker. The JSON text holds the placeholder as a quoted string, and
// cutting the quotes away with it lets a real array take its place; left behind, they would stand
// on both sides of the brackets and break the script.
const QByteArray ASSETS_MARKER = QByteArrayLiteral("\"@ombrevale-assets@\"");

// The page; only the manifest is spliced in at its marker.
constexpr char PAGE[] = R"PAGE(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>Ombrevale 2D WebGL Animation</title>
<style>
html,body{margin:0;min-height:100%;background:#111;color:#eee;font-family:Arial,sans-serif}
main{display:grid;place-items:center;min-height:100vh;padding:16px;box-sizing:border-box}
section{width:100%;max-width:1200px}
canvas{display:block;width:100%;height:auto;background:transparent;box-shadow:0 10px 36px #0008}
nav{display:flex;gap:8px;align-items:center;margin-top:10px}
button{border:1px solid #555;background:#282c32;color:#fff;border-radius:5px;padding:7px 14px;cursor:pointer}
span{font-size:13px;color:#bbb}
</style>
</head>
<body>
<main>
<section>
<canvas id="stage"></canvas>
<nav><button id="play" type="button">Pause</button><button id="restart" type="button">Restart</button><span id="status"></span></nav>
</section>
</main>
<script>
(function () {
"use strict";
var animation = /*@ombrevale-manifest@*/;
var canvas = document.getElementById("stage");
var playButton = document.getElementById("play");
var restartButton = document.getElementById("restart");
var statusText = document.getElementById("status");
var frameCount = animation.frames.length;
canvas.width = animation.width;
canvas.height = animation.height;

var images = animation.assets.map(function (uri) {
  var image = new Image();
  image.src = uri;
  return image;
});

var gl = null;
try {
  gl = canvas.getContext("webgl", {alpha: true, premultipliedAlpha: true}) ||
       canvas.getContext("experimental-webgl", {alpha: true, premultipliedAlpha: true});
} catch (error) {
  gl = null;
}

var draw;
if (gl) {
  var compile = function (kind, source) {
    var shader = gl.createShader(kind);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    return shader;
  };
  var program = gl.createProgram();
  gl.attachShader(program, compile(gl.VERTEX_SHADER,
    "attribute vec2 position;attribute vec2 coordinate;varying vec2 uv;" +
    "void main(){uv=coordinate;gl_Position=vec4(position,0.0,1.0);}"));
  gl.attachShader(program, compile(gl.FRAGMENT_SHADER,
    "precision mediump float;uniform sampler2D picture;varying vec2 uv;" +
    "void main(){gl_FragColor=texture2D(picture,uv);}"));
  gl.linkProgram(program);
  gl.useProgram(program);
  var buffer = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([
    -1, -1, 0, 1,
     1, -1, 1, 1,
    -1,  1, 0, 0,
     1,  1, 1, 0]), gl.STATIC_DRAW);
  var position = gl.getAttribLocation(program, "position");
  var coordinate = gl.getAttribLocation(program, "coordinate");
  gl.enableVertexAttribArray(position);
  gl.vertexAttribPointer(position, 2, gl.FLOAT, false, 16, 0);
  gl.enableVertexAttribArray(coordinate);
  gl.vertexAttribPointer(coordinate, 2, gl.FLOAT, false, 16, 8);
  var texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
  gl.enable(gl.BLEND);
  gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
  draw = function (image) {
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, image);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  };
} else {
  var context = canvas.getContext("2d");
  draw = function (image) {
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
  };
}

var running = true;
var startTime = 0;
var pausedElapsed = 0;
var lastDrawn = -1;

function tick(now) {
  if (running && frameCount > 0) {
    var elapsed = Math.max(0, (now - startTime) / 1000);
    var position = Math.floor(elapsed * animation.fps) % frameCount;
    var image = images[animation.frames[position]];
    if (position !== lastDrawn && image.complete) {
      draw(image);
      lastDrawn = position;
      statusText.textContent = "Frame " + (animation.firstFrame + position) + " / " +
        (animation.firstFrame + frameCount - 1);
    }
  }
  window.requestAnimationFrame(tick);
}

playButton.addEventListener("click", function () {
  if (running) {
    pausedElapsed = performance.now() - startTime;
    running = false;
    playButton.textContent = "Play";
  } else {
    startTime = performance.now() - pausedElapsed;
    running = true;
    playButton.textContent = "Pause";
  }
});

restartButton.addEventListener("click", function () {
  startTime = performance.now();
  pausedElapsed = 0;
  running = true;
  lastDrawn = -1;
  playButton.textContent = "Pause";
});

function settled(image) {
  return new Promise(function (resolve) {
    if (image.complete) {
      resolve();
      return;
    }
    image.addEventListener("load", resolve);
    image.addEventListener("error", resolve);
  });
}

Promise.all(images.map(function (image) {
  return image.decode ? image.decode().catch(function () { return settled(image); }) : settled(image);
})).then(function () {
  startTime = performance.now();
  window.requestAnimationFrame(tick);
});
})();
</script>
</body>
</html>
)PAGE";

}  // namespace

void ExportController::webgl_html5() {
    // The fields are filled by position in the order WebExportCommand declares them. Most are
    // plain strings, so a swapped pair would still compile and show up only in the dialogs.
    _run_web_export_command({QStringLiteral("Export WebGL HTML5"),
                             QStringLiteral("Ombrevale2D_WebGL.html"),
                             QStringLiteral("HTML5 Document (*.html)"),
                             {QStringLiteral(".html"), QStringLiteral(".htm")},
                             QStringLiteral("WebGL HTML5 export failed."),
                             QStringLiteral("WebGL HTML5 exported: %1"),
                             &ExportController::_export_html5_file});
}

// An empty optional from _export_web_file passes through unchanged, so callers can tell a cancel
// from a failure, which carries its error text.
std::optional<std::pair<bool, QString>> ExportController::_export_html5_file(const QString& output_path) {
    return _export_web_file(
        output_path, QStringLiteral("Building WebGL HTML5 animation..."), [this](const EmbeddedFrames& frames) {
            // The player reads these keys by name as properties of its animation object, so a key
            // renamed here must be renamed in PAGE too.
            Json manifest;
            manifest["width"] = _project->width;
            manifest["height"] = _project->height;
            // The player multiplies elapsed seconds by this rate and wraps at the frame count: at
            // 24 fps, 1.5 seconds give 36, which in a range of 10 frames shows position 6.
            manifest["fps"] = static_cast<double>(_project->fps);
            // Used only for the frame label. With a first frame of 10 and 4 frames, position 2
            // reads "Frame 12 / 13".
            manifest["firstFrame"] = _project->frame_start;
            manifest["assets"] = "@ombrevale-assets@";
            // One entry per frame, each an index into the assets. Pictures A, A, B, A give
            // [0,0,1,0] with two assets, so a held drawing is embedded once. The order of the
            // payloads must therefore stay as collected.
            manifest["frames"] = frames.frame_payloads;
            const auto [manifest_head, manifest_tail] = split_at_marker(json_dump(manifest), ASSETS_MARKER);
            // In PAGE the marker is the whole right-hand side of the animation variable, so the
            // manifest's JSON becomes a JavaScript object literal there without any parsing step.
            const auto [page_head, page_tail] = split_at_marker(QByteArray(PAGE), MANIFEST_MARKER);
            // The brackets replace the quotes cut off with the placeholder. The head thus ends in
            // "assets":[ and the tail starts with ], followed by the rest of the manifest and then
            // the rest of the page.
            return WebDocument{page_head + manifest_head + '[',
                               [](std::size_t) {
                                   // Makes each picture a string element of the array. The index
                                   // is ignored because every asset gets the same surrounding
                                   // text.
                                   return std::pair<QByteArray, QByteArray>{"\"", "\""};
                               },
                               ']' + manifest_tail + page_tail};
        });
}

}  // namespace ov
