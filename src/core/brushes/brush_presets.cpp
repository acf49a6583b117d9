/*
 * Holds the built-in brush presets as one compile-time table and offers lookups over it, plus the
 * mapping between brush size and slider position. Name lookups go through a hash built from the
 * table on first use, which yields a table index and from it a pointer to the stored spec, while
 * the name and category lists are built afresh from the table on each call. A spec can also be
 * read by key name: keys() and value() share one table of readers, so they agree on which settings
 * count as present. The two slider functions work on a logarithmic scale between the brush size
 * limits and share no state with the presets.
 */
#include "core/brushes/brush_presets.h"

#include <QHash>
#include <cmath>

#include "core/constants.h"
#include "core/layers/helpers.h"
#include "core/numeric.h"

namespace ov {

// Runs of one category each, in the order the preset combo lists them.
// clang-format off
constexpr std::array<BrushPreset, BRUSH_PRESET_COUNT> BRUSH_PRESETS{{
    // Painting
    {"Round Brush", {.category = "Painting", .kind = "line", .size = 24, .opacity = 1, .spacing = 0.12,
                     .streamline = 0.35, .min_pressure = 0.08, .pressure_gamma = 0.62}},
    // Pencils
    {"Sketch Pencil", {.category = "Pencils", .kind = "textured_line", .size = 6, .opacity = 0.88, .spacing = 0.08,
                       .streamline = 0.3, .min_pressure = 0.16, .pressure_gamma = 0.8, .texture = "graphite"}},
    // Inking
    {"Ink Pen", {.category = "Inking", .kind = "line", .size = 8, .opacity = 1, .spacing = 0.05, .streamline = 0.45,
                 .min_pressure = 0.1, .pressure_gamma = 0.7}},
    // Erasers
    {"Studio Eraser", {.category = "Erasers", .kind = "eraser", .size = 40, .opacity = 1, .spacing = 0.1,
                       .streamline = 0.25, .min_pressure = 0.08, .pressure_gamma = 0.64}},
    // Basic
    {"Hard Round", {.category = "Basic", .kind = "line", .size = 18, .opacity = 1, .spacing = 0.08,
                    .streamline = 0.3, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "round"}},
    {"Soft Round", {.category = "Basic", .kind = "soft_line", .size = 46, .opacity = 1, .flow = 0.45, .spacing = 0.1,
                    .streamline = 0.2, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "airbrush"}},
    {"Square Brush", {.category = "Basic", .kind = "line", .size = 28, .opacity = 1, .spacing = 0.1,
                      .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "square"}},
    {"Box Painter", {.category = "Basic", .kind = "line", .size = 36, .opacity = 1, .spacing = 0.12,
                     .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "rectangle",
                     .aspect_ratio = 0.62}},
    {"Flat Brush", {.category = "Basic", .kind = "line", .size = 32, .opacity = 1, .spacing = 0.08,
                    .streamline = 0.3, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "flat",
                    .aspect_ratio = 0.32}},
    {"Oval Brush", {.category = "Basic", .kind = "line", .size = 30, .opacity = 1, .spacing = 0.08,
                    .streamline = 0.3, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "ellipse",
                    .aspect_ratio = 0.55}},
    {"Diamond Brush", {.category = "Basic", .kind = "line", .size = 30, .opacity = 1, .spacing = 0.14,
                       .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "diamond"}},
    {"Triangle Brush", {.category = "Basic", .kind = "line", .size = 30, .opacity = 1, .spacing = 0.16,
                        .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "triangle"}},
    {"Hexagon Brush", {.category = "Basic", .kind = "line", .size = 30, .opacity = 1, .spacing = 0.14,
                       .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "hexagon"}},
    {"Star Brush", {.category = "Basic", .kind = "line", .size = 38, .opacity = 1, .spacing = 0.32,
                    .streamline = 0.2, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "star",
                    .rotation_jitter = 62.99999999999999}},
    {"Pixel Box", {.category = "Basic", .kind = "line", .size = 4, .opacity = 1, .spacing = 0.25, .streamline = 0.2,
                   .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "square", .pressure_size = false}},
    // Drawing
    {"Clean Pencil", {.category = "Drawing", .kind = "textured_line", .size = 7, .opacity = 1, .flow = 0.86,
                      .spacing = 0.045, .streamline = 0.35, .min_pressure = 0.05, .pressure_gamma = 0.72,
                      .texture = "graphite", .texture_strength = 0.34, .texture_scale = 0.75, .tip = "ellipse",
                      .aspect_ratio = 0.42, .taper_start = 0.22, .taper_end = 0.3}},
    {"Graphite Pencil", {.category = "Drawing", .kind = "textured_line", .size = 8, .opacity = 0.9, .flow = 0.8,
                         .spacing = 0.05, .streamline = 0.35, .min_pressure = 0.05, .pressure_gamma = 0.72,
                         .texture = "graphite", .texture_strength = 0.62, .texture_scale = 0.8, .tip = "texture"}},
    {"Rough Animator Pencil", {.category = "Drawing", .kind = "textured_line", .size = 10, .opacity = 0.86,
                               .flow = 0.76, .spacing = 0.06, .streamline = 0.3, .min_pressure = 0.05,
                               .pressure_gamma = 0.72, .texture = "paper", .texture_strength = 0.72,
                               .texture_scale = 1.1, .tip = "texture"}},
    {"Inking Pen", {.category = "Drawing", .kind = "line", .size = 6, .opacity = 1, .spacing = 0.03,
                    .streamline = 0.5, .min_pressure = 0.02, .pressure_gamma = 0.82, .tip = "round",
                    .taper_start = 0.3, .taper_end = 0.42}},
    {"Technical Pen", {.category = "Drawing", .kind = "line", .size = 3, .opacity = 1, .spacing = 0.03,
                       .streamline = 0.55, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "round",
                       .pressure_size = false}},
    {"Calligraphy Chisel", {.category = "Drawing", .kind = "line", .size = 30, .opacity = 1, .spacing = 0.045,
                            .streamline = 0.35, .min_pressure = 0.16, .pressure_gamma = 0.72, .tip = "chisel",
                            .aspect_ratio = 0.2, .tip_rotation = -38}},
    {"Graphic Marker", {.category = "Drawing", .kind = "textured_line", .size = 22, .opacity = 0.85, .flow = 0.72,
                        .spacing = 0.06, .streamline = 0.35, .min_pressure = 0.05, .pressure_gamma = 0.72,
                        .texture = "felt", .texture_strength = 0.4, .texture_scale = 0.9, .tip = "chisel",
                        .aspect_ratio = 0.36, .tip_rotation = -12}},
    {"Fine Liner", {.category = "Drawing", .kind = "line", .size = 2.5, .opacity = 1, .spacing = 0.02,
                    .streamline = 0.35, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "round",
                    .taper_start = 0.08, .taper_end = 0.12, .pressure_size = false, .pressure_opacity = true}},
    // Dry Media
    {"Texture Chalk", {.category = "Dry Media", .kind = "textured_line", .size = 26, .opacity = 0.92, .flow = 0.7,
                       .spacing = 0.07, .streamline = 0.3, .min_pressure = 0.05, .pressure_gamma = 0.72,
                       .texture = "chalk", .texture_strength = 0.8, .texture_scale = 1.2, .tip = "texture"}},
    {"Charcoal", {.category = "Dry Media", .kind = "textured_line", .size = 30, .opacity = 0.9, .flow = 0.66,
                  .spacing = 0.08, .streamline = 0.3, .min_pressure = 0.05, .pressure_gamma = 0.72,
                  .texture = "charcoal", .texture_strength = 0.88, .texture_scale = 1.3, .tip = "texture",
                  .scatter = 0.06, .size_jitter = 0.12, .opacity_jitter = 0.16}},
    {"Conte Crayon", {.category = "Dry Media", .kind = "textured_line", .size = 20, .opacity = 0.9, .flow = 0.74,
                      .spacing = 0.06, .streamline = 0.3, .min_pressure = 0.05, .pressure_gamma = 0.72,
                      .texture = "chalk", .texture_strength = 0.76, .texture_scale = 1.0, .tip = "rectangle",
                      .aspect_ratio = 0.45}},
    {"Wax Crayon", {.category = "Dry Media", .kind = "textured_line", .size = 18, .opacity = 0.94, .flow = 0.78,
                    .spacing = 0.06, .streamline = 0.3, .min_pressure = 0.05, .pressure_gamma = 0.72,
                    .texture = "crayon", .texture_strength = 0.7, .texture_scale = 0.9, .tip = "texture",
                    .scatter = 0.04, .size_jitter = 0.06, .opacity_jitter = 0.12}},
    {"Bristle Brush", {.category = "Dry Media", .kind = "dry_line", .size = 48, .opacity = 1, .flow = 0.64,
                       .spacing = 0.07, .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72,
                       .texture = "bristle", .texture_strength = 0.82, .texture_scale = 1.15, .tip = "bristle",
                       .aspect_ratio = 0.5, .rotation_jitter = 5.3999999999999995, .scatter = 0.035,
                       .size_jitter = 0.08, .opacity_jitter = 0.1}},
    {"Rake Brush", {.category = "Dry Media", .kind = "dry_line", .size = 52, .opacity = 1, .flow = 0.6,
                    .spacing = 0.08, .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72,
                    .texture = "crosshatch", .texture_strength = 0.78, .texture_scale = 1.4, .tip = "rake",
                    .aspect_ratio = 0.3, .scatter = 0.05, .size_jitter = 0.1, .opacity_jitter = 0.14}},
    {"Fan Brush", {.category = "Dry Media", .kind = "dry_line", .size = 72, .opacity = 1, .flow = 0.58,
                   .spacing = 0.08, .streamline = 0.2, .min_pressure = 0.05, .pressure_gamma = 0.72,
                   .texture = "bristle", .texture_strength = 0.86, .tip = "fan", .aspect_ratio = 0.6,
                   .rotation_jitter = 7.2}},
    // Paint
    {"Hard Airbrush", {.category = "Paint", .kind = "soft_line", .size = 40, .opacity = 1, .flow = 0.55,
                       .spacing = 0.08, .streamline = 0.2, .min_pressure = 0.05, .pressure_gamma = 0.72,
                       .tip = "airbrush"}},
    {"Watercolor Wash", {.category = "Paint", .kind = "textured_line", .size = 60, .opacity = 0.62, .flow = 0.36,
                         .spacing = 0.06, .streamline = 0.3, .min_pressure = 0.05, .pressure_gamma = 0.72,
                         .texture = "watercolour", .texture_strength = 0.56, .texture_scale = 1.55,
                         .tip = "texture"}},
    {"Gouache", {.category = "Paint", .kind = "dry_line", .size = 40, .opacity = 1, .flow = 0.84, .spacing = 0.06,
                 .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72, .texture = "gouache",
                 .texture_strength = 0.66, .tip = "bristle"}},
    {"Palette Knife", {.category = "Paint", .kind = "textured_line", .size = 44, .opacity = 1, .flow = 0.9,
                       .spacing = 0.05, .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72,
                       .texture = "dry", .texture_strength = 0.6, .texture_scale = 1.2, .tip = "flat",
                       .aspect_ratio = 0.18, .tip_rotation = -20}},
    // Texture
    {"Canvas Texture", {.category = "Texture", .kind = "textured_line", .size = 44, .opacity = 0.9, .flow = 0.7,
                        .spacing = 0.08, .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72,
                        .texture = "canvas", .texture_strength = 0.6, .texture_scale = 1.0, .tip = "texture"}},
    {"Sponge", {.category = "Texture", .kind = "textured_line", .size = 56, .opacity = 0.85, .flow = 0.62,
                .spacing = 0.14, .streamline = 0.2, .min_pressure = 0.05, .pressure_gamma = 0.72,
                .texture = "sponge", .texture_strength = 0.84, .texture_scale = 1.35, .tip = "texture",
                .scatter = 0.12, .size_jitter = 0.2, .opacity_jitter = 0.18}},
    {"Speckle", {.category = "Texture", .kind = "textured_line", .size = 48, .opacity = 1, .flow = 0.74,
                 .spacing = 0.4, .streamline = 0.2, .min_pressure = 0.05, .pressure_gamma = 0.72,
                 .texture = "speckle", .texture_strength = 0.9, .texture_scale = 1.1, .tip = "scatter",
                 .rotation_jitter = 45, .scatter = 0.45, .size_jitter = 0.4, .opacity_jitter = 0.28}},
    {"Paint Splatter", {.category = "Texture", .kind = "textured_line", .size = 74, .opacity = 1, .flow = 0.82,
                        .spacing = 0.55, .streamline = 0.2, .min_pressure = 0.05, .pressure_gamma = 0.72,
                        .texture = "speckle", .texture_strength = 0.94, .texture_scale = 1.25, .tip = "scatter",
                        .rotation_jitter = 90, .scatter = 0.62, .size_jitter = 0.52, .opacity_jitter = 0.24}},
    {"Halftone Dots", {.category = "Texture", .kind = "textured_line", .size = 40, .opacity = 1, .flow = 0.8,
                       .spacing = 0.1, .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72,
                       .texture = "halftone", .texture_strength = 0.92, .texture_scale = 1.0, .tip = "texture"}},
    {"Crosshatch", {.category = "Texture", .kind = "textured_line", .size = 36, .opacity = 0.9, .flow = 0.78,
                    .spacing = 0.08, .streamline = 0.3, .min_pressure = 0.05, .pressure_gamma = 0.72,
                    .texture = "crosshatch", .texture_strength = 0.86, .texture_scale = 0.85, .tip = "texture"}},
    {"Noise Grain", {.category = "Texture", .kind = "textured_line", .size = 42, .opacity = 0.8, .flow = 0.6,
                     .spacing = 0.1, .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72,
                     .texture = "noise", .texture_strength = 0.7, .texture_scale = 0.62, .tip = "texture",
                     .scatter = 0.08, .size_jitter = 0.04, .opacity_jitter = 0.2}},
    {"Cloud Texture", {.category = "Texture", .kind = "textured_line", .size = 64, .opacity = 0.7, .flow = 0.4,
                       .spacing = 0.12, .streamline = 0.2, .min_pressure = 0.05, .pressure_gamma = 0.72,
                       .texture = "watercolour", .texture_strength = 0.5, .texture_scale = 1.5, .tip = "texture",
                       .scatter = 0.18, .size_jitter = 0.3, .opacity_jitter = 0.22}},
    // Medium Styles
    {"Shading Pencil", {.category = "Medium Styles", .kind = "textured_line", .size = 16, .opacity = 0.7,
                        .flow = 0.6, .spacing = 0.05, .streamline = 0.35, .min_pressure = 0.05,
                        .pressure_gamma = 0.72, .texture = "graphite", .texture_strength = 0.5,
                        .texture_scale = 0.9, .tip = "texture"}},
    {"Color Pencil", {.category = "Medium Styles", .kind = "textured_line", .size = 10, .opacity = 0.92,
                      .flow = 0.82, .spacing = 0.05, .streamline = 0.35, .min_pressure = 0.05,
                      .pressure_gamma = 0.72, .texture = "color_pencil", .texture_strength = 0.64,
                      .texture_scale = 0.8, .tip = "texture"}},
    {"Wax Color Pencil", {.category = "Medium Styles", .kind = "textured_line", .size = 12, .opacity = 0.95,
                          .flow = 0.88, .spacing = 0.05, .streamline = 0.35, .min_pressure = 0.05,
                          .pressure_gamma = 0.72, .texture = "color_pencil", .texture_strength = 0.74,
                          .texture_scale = 0.95, .tip = "texture"}},
    {"Watercolor Detail", {.category = "Medium Styles", .kind = "textured_line", .size = 14, .opacity = 0.7,
                           .flow = 0.5, .spacing = 0.05, .streamline = 0.4, .min_pressure = 0.05,
                           .pressure_gamma = 0.72, .texture = "watercolour", .texture_strength = 0.42,
                           .texture_scale = 0.7, .tip = "texture"}},
    {"Watercolor Bloom", {.category = "Medium Styles", .kind = "textured_line", .size = 70, .opacity = 0.55,
                          .flow = 0.18, .spacing = 0.08, .streamline = 0.3, .min_pressure = 0.05,
                          .pressure_gamma = 0.72, .texture = "watercolor_bloom", .texture_strength = 0.24,
                          .texture_scale = 1.45, .tip = "texture"}},
    {"Soft Oil Paint", {.category = "Medium Styles", .kind = "dry_line", .size = 42, .opacity = 0.94, .flow = 0.86,
                        .spacing = 0.06, .streamline = 0.3, .min_pressure = 0.05, .pressure_gamma = 0.72,
                        .texture = "bristle", .texture_strength = 0.58, .texture_scale = 1.05, .tip = "bristle",
                        .aspect_ratio = 0.58}},
    {"Oil Impasto", {.category = "Medium Styles", .kind = "dry_line", .size = 46, .opacity = 1, .flow = 0.94,
                     .spacing = 0.06, .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72,
                     .texture = "impasto", .texture_strength = 0.86, .texture_scale = 1.2, .tip = "bristle",
                     .size_jitter = 0.05, .opacity_jitter = 0.1}},
    {"Acrylic Flat", {.category = "Medium Styles", .kind = "textured_line", .size = 38, .opacity = 1, .flow = 0.9,
                      .spacing = 0.05, .streamline = 0.3, .min_pressure = 0.05, .pressure_gamma = 0.72,
                      .texture = "paint_grain", .texture_strength = 0.55, .texture_scale = 1.0, .tip = "flat",
                      .aspect_ratio = 0.28}},
    {"Acrylic Impasto", {.category = "Medium Styles", .kind = "dry_line", .size = 44, .opacity = 1, .flow = 0.9,
                         .spacing = 0.06, .streamline = 0.25, .min_pressure = 0.05, .pressure_gamma = 0.72,
                         .texture = "paint_grain", .texture_strength = 0.8, .texture_scale = 1.25,
                         .tip = "bristle"}},
    {"Acrylic Dry Brush", {.category = "Medium Styles", .kind = "dry_line", .size = 40, .opacity = 0.9,
                           .flow = 0.56, .spacing = 0.08, .streamline = 0.25, .min_pressure = 0.05,
                           .pressure_gamma = 0.72, .texture = "paint_grain", .texture_strength = 0.9,
                           .tip = "bristle", .rotation_jitter = 9}},
    {"Ink Wash", {.category = "Medium Styles", .kind = "textured_line", .size = 50, .opacity = 0.6, .flow = 0.42,
                  .spacing = 0.06, .streamline = 0.35, .min_pressure = 0.05, .pressure_gamma = 0.72,
                  .texture = "ink_wash", .texture_strength = 0.46, .tip = "texture"}},
    {"Mixed Media", {.category = "Medium Styles", .kind = "textured_line", .size = 34, .opacity = 0.9, .flow = 0.7,
                     .spacing = 0.07, .streamline = 0.3, .min_pressure = 0.05, .pressure_gamma = 0.72,
                     .texture = "paint_grain", .texture_strength = 0.68, .texture_scale = 1.1, .tip = "texture"}},
    // Utility
    {"Imported Stamp", {.category = "Utility", .kind = "stamp", .size = 96, .opacity = 1, .spacing = 0.75,
                        .streamline = 0.2, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "stamp",
                        .rotation_jitter = 18, .pressure_size = false, .stamp = "custom"}},
    {"Square Eraser", {.category = "Utility", .kind = "eraser", .size = 34, .opacity = 1, .spacing = 0.08,
                       .streamline = 0.2, .min_pressure = 0.05, .pressure_gamma = 0.72, .tip = "square"}},
    // Pencils
    {"Animation Pencil HB", {.category = "Pencils", .kind = "line", .opacity = 0.82, .spacing = 0.08,
                             .min_pressure = 0.22, .pressure_gamma = 0.8}},
    {"Animation Pencil 6B", {.category = "Pencils", .kind = "textured_line", .opacity = 0.9, .spacing = 0.09,
                             .min_pressure = 0.3, .pressure_gamma = 0.72, .texture = "graphite"}},
    {"Technical Pencil", {.category = "Pencils", .kind = "line", .opacity = 0.86, .spacing = 0.06,
                          .min_pressure = 0.5, .pressure_gamma = 0.9}},
    {"Animation Blue Pencil", {.category = "Pencils", .kind = "line", .opacity = 0.7, .spacing = 0.08,
                               .min_pressure = 0.24, .pressure_gamma = 0.8}},
    {"Animation Red Pencil", {.category = "Pencils", .kind = "line", .opacity = 0.7, .spacing = 0.08,
                              .min_pressure = 0.24, .pressure_gamma = 0.8}},
    {"Pencil Rough", {.category = "Pencils", .kind = "textured_line", .opacity = 0.78, .spacing = 0.1,
                      .min_pressure = 0.24, .pressure_gamma = 0.78, .texture = "graphite"}},
    {"Pencil Clean", {.category = "Pencils", .kind = "line", .opacity = 0.92, .spacing = 0.06, .min_pressure = 0.2,
                      .pressure_gamma = 0.76}},
    {"Comics Pencil", {.category = "Pencils", .kind = "line", .opacity = 0.88, .spacing = 0.07,
                       .min_pressure = 0.26, .pressure_gamma = 0.74}},
    {"Feather Lead", {.category = "Pencils", .kind = "textured_line", .opacity = 0.58, .spacing = 0.08,
                      .min_pressure = 0.12, .pressure_gamma = 0.86, .texture = "graphite"}},
    {"Grain Sketch", {.category = "Pencils", .kind = "textured_line", .opacity = 0.72, .spacing = 0.09,
                      .min_pressure = 0.2, .pressure_gamma = 0.8, .texture = "grain"}},
    {"Clean Draft", {.category = "Pencils", .kind = "line", .opacity = 0.84, .spacing = 0.07, .min_pressure = 0.3,
                     .pressure_gamma = 0.78}},
    // Inking
    {"Studio Ink", {.category = "Inking", .kind = "line", .opacity = 1, .spacing = 0.05, .min_pressure = 0.12,
                    .pressure_gamma = 0.6}},
    {"Monoline Ink", {.category = "Inking", .kind = "line", .opacity = 1, .spacing = 0.05, .min_pressure = 0.92,
                      .pressure_gamma = 1}},
    {"Tapered Ink", {.category = "Inking", .kind = "line", .opacity = 1, .spacing = 0.045, .min_pressure = 0.03,
                     .pressure_gamma = 0.4}},
    {"Ink Brush", {.category = "Inking", .kind = "line", .opacity = 1, .spacing = 0.055, .min_pressure = 0.07,
                   .pressure_gamma = 0.56}},
    {"Needle Ink", {.category = "Inking", .kind = "line", .opacity = 1, .spacing = 0.04, .min_pressure = 0.018,
                    .pressure_gamma = 0.5}},
    {"Blade Flow", {.category = "Inking", .kind = "line", .opacity = 1, .spacing = 0.05, .min_pressure = 0.05,
                    .pressure_gamma = 0.48}},
    {"Satin Stroke", {.category = "Inking", .kind = "line", .opacity = 0.94, .spacing = 0.06, .min_pressure = 0.14,
                      .pressure_gamma = 0.66}},
    // Painting
    {"Round Paint", {.category = "Painting", .kind = "line", .opacity = 1, .spacing = 0.08, .min_pressure = 0.2,
                     .pressure_gamma = 0.7}},
    {"Soft Airbrush", {.category = "Painting", .kind = "soft_line", .opacity = 0.24, .spacing = 0.095,
                       .min_pressure = 0.28, .pressure_gamma = 0.92}},
    {"Soft Shading", {.category = "Painting", .kind = "soft_line", .opacity = 0.2, .spacing = 0.09,
                      .min_pressure = 0.3, .pressure_gamma = 0.9}},
    {"Rough Brush", {.category = "Painting", .kind = "textured_line", .opacity = 0.86, .spacing = 0.1,
                     .min_pressure = 0.24, .pressure_gamma = 0.76, .texture = "dry"}},
    {"Velvet Round", {.category = "Painting", .kind = "soft_line", .opacity = 0.42, .spacing = 0.08,
                      .min_pressure = 0.26, .pressure_gamma = 0.84}},
    {"Dry Sweep", {.category = "Painting", .kind = "dry_line", .opacity = 0.74, .spacing = 0.11,
                   .min_pressure = 0.22, .pressure_gamma = 0.8, .texture = "dry"}},
    {"Paint Brush", {.category = "Painting", .kind = "line", .opacity = 0.96, .spacing = 0.07, .min_pressure = 0.18,
                     .pressure_gamma = 0.7}},
    {"Marker Brush", {.category = "Painting", .kind = "marker", .opacity = 0.64, .spacing = 0.07,
                      .min_pressure = 0.7, .pressure_gamma = 1}},
    {"Gouache Texture", {.category = "Painting", .kind = "textured_line", .opacity = 0.9, .spacing = 0.08,
                         .min_pressure = 0.22, .pressure_gamma = 0.76, .texture = "gouache"}},
    {"Watercolour Wash", {.category = "Painting", .kind = "textured_line", .opacity = 0.5, .spacing = 0.07,
                          .min_pressure = 0.3, .pressure_gamma = 0.86, .texture = "watercolour"}},
    // Background Paint
    {"Background Flat Painter", {.category = "Background Paint", .kind = "soft_line", .opacity = 0.72,
                                 .spacing = 0.08, .min_pressure = 0.5, .pressure_gamma = 0.9}},
    {"Background Paint Texture", {.category = "Background Paint", .kind = "textured_line", .opacity = 0.82,
                                  .spacing = 0.09, .min_pressure = 0.4, .pressure_gamma = 0.84,
                                  .texture = "paint_grain"}},
    {"Background Bristle Painter", {.category = "Background Paint", .kind = "dry_line", .opacity = 0.8,
                                    .spacing = 0.08, .min_pressure = 0.36, .pressure_gamma = 0.82,
                                    .texture = "bristle_asset"}},
    {"Background Sponge Painter", {.category = "Background Paint", .kind = "textured_line", .opacity = 0.76,
                                   .spacing = 0.12, .min_pressure = 0.4, .pressure_gamma = 0.86,
                                   .texture = "sponge_asset"}},
    {"Background Water Wash", {.category = "Background Paint", .kind = "textured_line", .opacity = 0.46,
                               .spacing = 0.08, .min_pressure = 0.44, .pressure_gamma = 0.9,
                               .texture = "water_wash"}},
    // Textures
    {"Texture Brush", {.category = "Textures", .kind = "textured_line", .opacity = 0.84, .spacing = 0.1,
                       .min_pressure = 0.24, .pressure_gamma = 0.8, .texture = "dry"}},
    {"Paint Grain Texture", {.category = "Textures", .kind = "textured_line", .opacity = 0.8, .spacing = 0.09,
                             .min_pressure = 0.26, .pressure_gamma = 0.8, .texture = "paint_grain"}},
    {"Dry Brush", {.category = "Textures", .kind = "dry_line", .opacity = 0.68, .spacing = 0.12,
                   .min_pressure = 0.26, .pressure_gamma = 0.88, .texture = "dry"}},
    {"Charcoal Texture", {.category = "Textures", .kind = "textured_line", .opacity = 0.86, .spacing = 0.09,
                          .min_pressure = 0.22, .pressure_gamma = 0.78, .texture = "charcoal"}},
    {"Chalk Texture", {.category = "Textures", .kind = "textured_line", .opacity = 0.84, .spacing = 0.09,
                       .min_pressure = 0.24, .pressure_gamma = 0.8, .texture = "chalk"}},
    {"Canvas Paint", {.category = "Textures", .kind = "textured_line", .opacity = 0.82, .spacing = 0.1,
                      .min_pressure = 0.26, .pressure_gamma = 0.8, .texture = "canvas"}},
    {"Paper Grain", {.category = "Textures", .kind = "textured_line", .opacity = 0.74, .spacing = 0.09,
                     .min_pressure = 0.2, .pressure_gamma = 0.82, .texture = "paper"}},
    {"Rough Graphite Grain", {.category = "Textures", .kind = "textured_line", .opacity = 0.8, .spacing = 0.08,
                              .min_pressure = 0.2, .pressure_gamma = 0.78, .texture = "grain"}},
    {"Crayon Wax", {.category = "Textures", .kind = "textured_line", .opacity = 0.9, .spacing = 0.08,
                    .min_pressure = 0.24, .pressure_gamma = 0.76, .texture = "crayon"}},
    {"Soft Pastel", {.category = "Textures", .kind = "textured_line", .opacity = 0.78, .spacing = 0.09,
                     .min_pressure = 0.28, .pressure_gamma = 0.84, .texture = "pastel"}},
    {"Felt Tip Texture", {.category = "Textures", .kind = "textured_line", .opacity = 0.9, .spacing = 0.07,
                          .min_pressure = 0.4, .pressure_gamma = 0.9, .texture = "felt"}},
    {"Oil Bristle", {.category = "Textures", .kind = "textured_line", .opacity = 0.88, .spacing = 0.08,
                     .min_pressure = 0.24, .pressure_gamma = 0.78, .texture = "bristle"}},
    {"Sponge Paint", {.category = "Textures", .kind = "textured_line", .opacity = 0.8, .spacing = 0.14,
                      .min_pressure = 0.3, .pressure_gamma = 0.84, .texture = "sponge"}},
    {"Speckle Brush", {.category = "Textures", .kind = "textured_line", .opacity = 0.86, .spacing = 0.2,
                       .min_pressure = 0.3, .pressure_gamma = 0.86, .texture = "speckle"}},
    {"Crosshatch Texture", {.category = "Textures", .kind = "textured_line", .opacity = 0.84, .spacing = 0.1,
                            .min_pressure = 0.26, .pressure_gamma = 0.8, .texture = "crosshatch"}},
    {"Noise Shader", {.category = "Textures", .kind = "textured_line", .opacity = 0.6, .spacing = 0.12,
                      .min_pressure = 0.3, .pressure_gamma = 0.88, .texture = "noise"}},
    // Background Paint
    {"Soft Background Brush", {.category = "Background Paint", .kind = "soft_line", .opacity = 0.16,
                               .spacing = 0.1, .min_pressure = 0.4, .pressure_gamma = 0.92,
                               .texture = "watercolour"}},
    {"Hard Round Paint Brush", {.category = "Background Paint", .kind = "line", .opacity = 1, .spacing = 0.08,
                                .min_pressure = 0.3, .pressure_gamma = 0.74}},
    {"Dry Background Brush", {.category = "Background Paint", .kind = "dry_line", .opacity = 0.72,
                              .spacing = 0.1, .min_pressure = 0.34, .pressure_gamma = 0.84, .texture = "bristle"}},
    // Textures
    {"Rough Pencil Texture", {.category = "Textures", .kind = "textured_line", .opacity = 0.82, .spacing = 0.08,
                              .min_pressure = 0.22, .pressure_gamma = 0.8, .texture = "graphite"}},
    {"Rock Texture Brush", {.category = "Textures", .kind = "textured_line", .opacity = 0.9, .spacing = 0.16,
                            .min_pressure = 0.34, .pressure_gamma = 0.86, .texture = "rock"}},
    {"Grass Texture Brush", {.category = "Textures", .kind = "textured_line", .opacity = 0.88, .spacing = 0.18,
                             .min_pressure = 0.3, .pressure_gamma = 0.84, .texture = "grass"}},
    {"Comic Halftone Brush", {.category = "Textures", .kind = "textured_line", .opacity = 0.92, .spacing = 0.14,
                              .min_pressure = 0.36, .pressure_gamma = 0.9, .texture = "halftone"}},
    {"Dust Dirt Brush", {.category = "Textures", .kind = "textured_line", .opacity = 0.7, .spacing = 0.22,
                         .min_pressure = 0.3, .pressure_gamma = 0.88, .texture = "speckle"}},
    {"Speed-Line Brush", {.category = "Textures", .kind = "dry_line", .opacity = 0.86, .spacing = 0.06,
                          .min_pressure = 0.08, .pressure_gamma = 0.6, .texture = "crosshatch"}},
    // Blend
    {"Soft Colour Blender", {.category = "Blend", .kind = "blend", .opacity = 0.28, .spacing = 0.075,
                             .min_pressure = 0.28, .pressure_gamma = 0.82}},
    {"Wet Colour Blender", {.category = "Blend", .kind = "wet_blend", .opacity = 0.38, .spacing = 0.065,
                            .min_pressure = 0.2, .pressure_gamma = 0.76, .mix = 0.22}},
    {"Colour Mixer", {.category = "Blend", .kind = "color_mixer", .opacity = 0.48, .spacing = 0.06,
                      .min_pressure = 0.18, .pressure_gamma = 0.72, .mix = 0.55}},
    {"Smudge Blender", {.category = "Blend", .kind = "smudge", .opacity = 0.46, .spacing = 0.055,
                        .min_pressure = 0.16, .pressure_gamma = 0.72}},
    // Stamps
    {"Star Stamp", {.category = "Stamps", .kind = "stamp", .opacity = 0.95, .spacing = 0.82, .min_pressure = 0.45,
                    .pressure_gamma = 0.9, .stamp = "star"}},
    {"Leaf Stamp", {.category = "Stamps", .kind = "stamp", .opacity = 0.92, .spacing = 0.86, .min_pressure = 0.4,
                    .pressure_gamma = 0.88, .stamp = "leaf"}},
    {"Cloud Stamp", {.category = "Stamps", .kind = "stamp", .opacity = 0.8, .spacing = 0.92, .min_pressure = 0.4,
                     .pressure_gamma = 0.9, .stamp = "cloud"}},
    {"Spark Stamp", {.category = "Stamps", .kind = "stamp", .opacity = 1, .spacing = 0.88, .min_pressure = 0.5,
                     .pressure_gamma = 0.92, .stamp = "spark"}},
    {"Paint Dab Stamp", {.category = "Stamps", .kind = "stamp", .opacity = 0.9, .spacing = 0.62,
                         .min_pressure = 0.32, .pressure_gamma = 0.84, .stamp = "paint_dab"}},
    {"Foliage Stamp", {.category = "Stamps", .kind = "stamp", .opacity = 0.92, .spacing = 0.7,
                       .min_pressure = 0.36, .pressure_gamma = 0.86, .stamp = "foliage"}},
    {"Custom Stamp", {.category = "Stamps", .kind = "stamp", .opacity = 1, .spacing = 0.76, .min_pressure = 0.35,
                      .pressure_gamma = 0.86, .stamp = "custom"}},
    // Erasers
    {"Hard Eraser", {.category = "Erasers", .kind = "eraser", .opacity = 1, .spacing = 0.055, .min_pressure = 0.18,
                     .pressure_gamma = 0.65}},
    {"Soft Eraser", {.category = "Erasers", .kind = "soft_eraser", .opacity = 0.3, .spacing = 0.075,
                     .min_pressure = 0.28, .pressure_gamma = 0.9}},
}};
// clang-format on

namespace {

// Only a null pointer selects the fallback. An empty but non-null string counts as a value and is
// returned as it is. The text is read as Latin-1, one character per byte, so a non-ASCII name
// typed into the table as UTF-8 would come out garbled.
QString text_or(const char* value, const char* fallback) { return QString::fromLatin1(value ? value : fallback); }

// Key names in member order, with a reader for each.
struct SpecKey {
    // Compared exactly, including case, by value() and handed out unchanged by keys(). Renaming
    // one changes what callers must pass in and what they get back.
    const char* name;
    // Returns an invalid QVariant when the member is unset, and that is the only signal keys()
    // uses to leave a name out. A plain function pointer is enough because the readers capture
    // nothing, and it lets the whole table be a compile-time constant.
    QVariant (*read)(const BrushSpec&);
};

// Turns an optional member into a QVariant whose validity tells whether the member was set. It
// serves numbers and flags alike, since the QVariant takes its type from T.
template <class T>
QVariant opt(const std::optional<T>& v) {
    // The test asks whether the optional holds something, not whether the held value is true or
    // non-zero. Pixel Box sets pressure_size to false, so the result is a valid QVariant holding
    // false. Testing the value instead would make an explicit false or 0 look the same as a
    // setting that was never given.
    return v ? QVariant(*v) : QVariant();
}
// Counterpart of opt() for the text members, which are plain C strings where null stands for
// unset. The text is converted to a QString first, so the QVariant holds its own copy and not a
// pointer. An empty string would still count as set.
QVariant opt_text(const char* v) { return v ? QVariant(QString::fromLatin1(v)) : QVariant(); }

// Row order is the order in which keys() reports names, so moving a row changes visible output. A
// member added to BrushSpec needs a row here too: without one, value() answers with an invalid
// QVariant for its name and keys() never mentions it. The members opacity, spacing and
// pressure_gamma are wrapped in a QVariant directly because they are not optional, so they read as
// valid for every spec. The explicit wrapping is also needed for the types: a lambda returning a
// bare number would not convert to the read pointer.
constexpr SpecKey SPEC_KEYS[] = {
    {"category", [](const BrushSpec& s) { return opt_text(s.category); }},
    {"kind", [](const BrushSpec& s) { return opt_text(s.kind); }},
    {"size", [](const BrushSpec& s) { return opt(s.size); }},
    {"opacity", [](const BrushSpec& s) { return QVariant(s.opacity); }},
    {"flow", [](const BrushSpec& s) { return opt(s.flow); }},
    {"spacing", [](const BrushSpec& s) { return QVariant(s.spacing); }},
    {"streamline", [](const BrushSpec& s) { return opt(s.streamline); }},
    {"min_pressure", [](const BrushSpec& s) { return opt(s.min_pressure); }},
    {"pressure_gamma", [](const BrushSpec& s) { return QVariant(s.pressure_gamma); }},
    {"texture", [](const BrushSpec& s) { return opt_text(s.texture); }},
    {"texture_strength", [](const BrushSpec& s) { return opt(s.texture_strength); }},
    {"texture_scale", [](const BrushSpec& s) { return opt(s.texture_scale); }},
    {"tip", [](const BrushSpec& s) { return opt_text(s.tip); }},
    {"aspect_ratio", [](const BrushSpec& s) { return opt(s.aspect_ratio); }},
    {"tip_rotation", [](const BrushSpec& s) { return opt(s.tip_rotation); }},
    {"rotation_jitter", [](const BrushSpec& s) { return opt(s.rotation_jitter); }},
    {"scatter", [](const BrushSpec& s) { return opt(s.scatter); }},
    {"size_jitter", [](const BrushSpec& s) { return opt(s.size_jitter); }},
    {"opacity_jitter", [](const BrushSpec& s) { return opt(s.opacity_jitter); }},
    {"taper_start", [](const BrushSpec& s) { return opt(s.taper_start); }},
    {"taper_end", [](const BrushSpec& s) { return opt(s.taper_end); }},
    {"pressure_size", [](const BrushSpec& s) { return opt(s.pressure_size); }},
    {"pressure_opacity", [](const BrushSpec& s) { return opt(s.pressure_opacity); }},
    {"stamp", [](const BrushSpec& s) { return opt_text(s.stamp); }},
    {"mix", [](const BrushSpec& s) { return opt(s.mix); }},
    {"minimum_size_ratio", [](const BrushSpec& s) { return opt(s.minimum_size_ratio); }},
    {"minimum_opacity", [](const BrushSpec& s) { return opt(s.minimum_opacity); }},
    {"follow_stroke_rotation", [](const BrushSpec& s) { return opt(s.follow_stroke_rotation); }},
};

// Maps each preset name to its position in BRUSH_PRESETS. It stores positions and not pointers, so
// the one hash can serve both brush_preset_index(), which returns the number, and
// find_brush_preset(), which turns it into an address.
const QHash<QString, int>& preset_index() {
    // Built by the first call and kept for the rest of the program. The language guarantees that a
    // function-local static is initialised once even if several threads arrive together, and since
    // the hash is const afterwards, later calls only read it. The table is constexpr and so
    // already exists whenever this first runs, even during the start-up of other static objects.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> out;
        // The final size is known up front, so the hash is given room once and need not grow and
        // rehash while it fills.
        out.reserve(static_cast<qsizetype>(BRUSH_PRESETS.size()));
        // The loop covers the declared size of the array, BRUSH_PRESET_COUNT, and not the number
        // of rows written out. The constant therefore has to follow when rows are added or
        // removed: too many rows for it fail to compile, but too few leave filler entries at the
        // end that would be indexed here and listed by the functions below.
        for (std::size_t i = 0; i < BRUSH_PRESETS.size(); ++i) {
            // Inserting a key that is already present replaces its value, so if two rows shared a
            // name, lookups would find the later one and the earlier row could be reached only by
            // its index. Names need to stay unique across the whole table, not just within a
            // category. Near matches are fine: Watercolor Wash and Watercolour Wash are separate
            // presets with separate entries.
            out.insert(QString::fromLatin1(BRUSH_PRESETS[i].name), static_cast<int>(i));
        }
        // Leaves the building lambda, not the function. The finished hash becomes the initial
        // value of the static.
        return out;
    }();
    // Handing out a reference is sound because the static outlives the call, and it spares each
    // lookup a copy of the hash object.
    return index;
}

// Lower end of the slider scale, as a power of ten. Both conversions take their ends from this
// pair, which is what keeps them inverse to each other. The logarithm needs a limit above zero, so
// MIN_BRUSH_SIZE must stay positive.
double slider_lo() { return std::log10(MIN_BRUSH_SIZE); }
// Upper end of the same scale. It has to differ from the lower end, because brush_to_slider()
// divides by the distance between the two.
double slider_hi() { return std::log10(MAX_BRUSH_SIZE); }

}  // namespace

// Lists the names of the settings this spec has, in the row order of SPEC_KEYS and not in the
// order a preset writes them. Each name returned gives a valid result when passed to value() on
// the same spec, since both ask the same reader. The names opacity, spacing and pressure_gamma are
// present for every spec, because those members cannot be unset.
QStringList BrushSpec::keys() const {
    QStringList out;
    // Every reader is run, which builds a QVariant per row just to test it. That is cheap enough
    // for occasional use, but a caller that wants a single setting does better to ask value()
    // directly.
    for (const SpecKey& key : SPEC_KEYS) {
        // Validity means set, whatever the value. For Technical Pen, which has pressure_size =
        // false, the name pressure_size is listed, and for Calligraphy Chisel a negative
        // tip_rotation of -38 is listed as well.
        if (key.read(*this).isValid()) out.append(QString::fromLatin1(key.name));
    }
    // A fresh list for each call, so the caller may change it without touching the spec.
    return out;
}

// Reads one setting by its key name. For Round Brush, the key size gives 24 and texture_strength
// is decided by whether that optional holds a value. An invalid QVariant has two meanings that the
// caller cannot tell apart from the result alone: the key is unknown, or the key is known but
// unset in this spec. Check isValid() before converting, since converting an invalid QVariant
// gives a zero or empty default that looks like a real setting.
QVariant BrushSpec::value(QStringView key) const {
    for (const SpecKey& k : SPEC_KEYS) {
        // The key is compared in place with the Latin-1 name, so no temporary QString is made. The
        // comparison is case-sensitive, so Size does not match size. The search ends at the first
        // match even when the reader finds the member unset, which is right because the names in
        // SPEC_KEYS do not repeat.
        if (key == QLatin1String(k.name)) return k.read(*this);
    }
    // Reached only when no row carries the key. An unknown name is thus answered quietly, without
    // an assertion or a message, and a misspelt key shows up merely as a setting that seems to be
    // unset.
    return {};
}

// The four accessors from here on share text_or(), so the fallback replaces a null member only.
// The choice of fallback is left to each caller and is not stored in the spec, which means keys()
// and value() still report the member as unset. brush_categories() uses this one to give every
// preset some heading.
QString BrushSpec::category_or(const char* fallback) const { return text_or(category, fallback); }
// Sketch Pencil answers graphite whatever fallback is passed. A spec with a null texture answers
// with the fallback, converted from Latin-1 in the same way.
QString BrushSpec::texture_or(const char* fallback) const { return text_or(texture, fallback); }
// Hard Round answers round here. The result is a new QString, so it stays usable independently of
// the spec.
QString BrushSpec::tip_or(const char* fallback) const { return text_or(tip, fallback); }
// Star Stamp answers star here. The member is separate from kind, so a caller that needs to know
// whether a brush is a stamp should look at kind and not at whether this returns the fallback.
QString BrushSpec::stamp_or(const char* fallback) const { return text_or(stamp, fallback); }

// Gives the position of the preset in BRUSH_PRESETS, or -1 for a name that is not there. Round
// Brush gives 0 and Hard Round gives 4. The match is exact and case-sensitive, with no trimming of
// spaces. The number matches the position of the name in brush_preset_names(), but it shifts when
// rows are inserted or moved, so the name is the steadier thing to keep between builds.
int brush_preset_index(const QString& name) { return preset_index().value(name, -1); }

// Returns a pointer into the constant table itself, not a copy. The caller does not own it and
// must not delete it, and it stays valid for as long as the program runs. An unknown name gives
// null, so the result has to be tested before use.
const BrushSpec* find_brush_preset(const QString& name) {
    // Goes through the public lookup so that both functions agree on which names exist.
    const int i = brush_preset_index(name);
    // The sign has to be tested before the cast. Cast to an unsigned type, -1 would become a huge
    // number and the element access would land far outside the array.
    return i < 0 ? nullptr : &BRUSH_PRESETS[static_cast<std::size_t>(i)].spec;
}

// Lists the presets in table order, so entry i is the name of BRUSH_PRESETS[i] and
// brush_preset_index() leads back from that name to i. The list is put together anew on each call,
// so code that needs it repeatedly may want to keep the result.
QStringList brush_preset_names() {
    QStringList out;
    out.reserve(static_cast<qsizetype>(BRUSH_PRESETS.size()));
    // Walks the table and not preset_index(), because a QHash has no dependable iteration order
    // and the names would come out shuffled.
    for (const BrushPreset& p : BRUSH_PRESETS) out.append(QString::fromLatin1(p.name));
    return out;
}

// Groups the preset names by category in a single pass. A category can own several separate runs
// in the table, and all of them end up under one key: Painting gets Round Brush from the opening
// run and Round Paint and its neighbours from a much later one. Within a category, names keep
// their table order. Headings are matched as exact text, so Texture and Textures are two groups,
// as are Paint, Painting and Background Paint.
OrderedMap<QString, QStringList> brush_categories() {
    OrderedMap<QString, QStringList> out;
    // Indexing with a category not met before has to create an empty list for it, to which the
    // name is then appended, so no separate check for a first occurrence is needed. Categories are
    // met in the order Painting, Pencils, Inking, Erasers, Basic and so on. A row with a null
    // category would be gathered under Other and not dropped.
    for (const BrushPreset& p : BRUSH_PRESETS) out[p.spec.category_or("Other")].append(QString::fromLatin1(p.name));
    return out;
}

// Converts a brush size to a whole slider position from 0 to 1000. The scale is logarithmic, so
// equal slider steps multiply the size by an equal factor, which gives small sizes as fine a
// control as large ones. The middle of the slider is the geometric mean of the two limits, not
// their average: with limits of 1 and 100, for example, position 500 would stand for size 10.
int brush_to_slider(double size) {
    // Clamping comes before the logarithm for two reasons. It keeps the result within the slider
    // range, and it stops a size of zero or below from reaching log10, which would give minus
    // infinity or not a number and could not be rounded to a sensible position.
    const double s = clamp(size, MIN_BRUSH_SIZE, MAX_BRUSH_SIZE);
    const double lo = slider_lo();
    const double hi = slider_hi();
    // The fraction of the way from lo to hi is scaled to 1000 before rounding, since rounding the
    // fraction itself would leave only 0 and 1. Taking limits of 1 and 1000 as an example, lo is 0
    // and hi is 3, and size 10 gives 1000 * 1 / 3 = 333.33, so position 333. Rounding loses a
    // little: turned back, 333 gives about 9.98 and not 10. Code that needs the exact size should
    // keep the size and not derive it from the slider.
    return round_half_even(1000.0 * (std::log10(s) - lo) / (hi - lo));
}

// Inverse of brush_to_slider() up to the rounding done there. It takes a double, so positions
// between whole steps work too and give sizes in between.
double slider_to_brush(double position) {
    // Brings the position to a fraction from 0 to 1. Positions outside the slider stop at the
    // ends: 1200 becomes 1.2 and then 1, and -50 becomes 0. The 1000 here must equal the factor in
    // brush_to_slider(), or the two conversions would no longer undo each other.
    const double t = clamp(position / 1000.0, 0.0, 1.0);
    const double lo = slider_lo();
    const double hi = slider_hi();
    // Interpolates between the exponents and only then raises ten to the result, which is what
    // makes the steps multiplicative. With example limits of 1 and 1000, position 500 gives 10 to
    // the power 1.5, about 31.6. At the two ends the result equals the limits apart from
    // floating-point error, so it should not be compared with them for exact equality.
    return std::pow(10.0, lo + (hi - lo) * t);
}

}  // namespace ov
