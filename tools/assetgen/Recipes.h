// The recipes that draw or write the asset files, looked up by the manifest's recipe column.
#pragma once

#include "Canvas.h"
#include "Manifest.h"

#include <map>
#include <string>

namespace assetgen {

// Draws a picture of the entry's size on a transparent canvas; the generator writes it as PNG or,
// for kind jpeg, on a white ground as JPEG.
using DrawRecipe = void (*)(Canvas& canvas, const ManifestEntry& entry);

// Writes a non-picture file (sound, font, layout) at `path`; false with `error` set on failure.
using FileRecipe = bool (*)(const ManifestEntry& entry, const std::string& path, std::string& error);

const std::map<std::string, DrawRecipe>& drawRecipes();
const std::map<std::string, FileRecipe>& fileRecipes();

// Registration of each family of recipes (one per source file).
void addWidgetRecipes(std::map<std::string, DrawRecipe>& recipes);
void addItemRecipes(std::map<std::string, DrawRecipe>& recipes);
void addSceneryRecipes(std::map<std::string, DrawRecipe>& recipes);

// Shared drawing pieces used across the families.
void drawIcon(cairo_t* cr, const std::string& icon, double cx, double cy, double size, const Colour& colour);
void drawCoin(cairo_t* cr, double cx, double cy, double radius);
void drawChocolatePiece(cairo_t* cr, double x, double y, double w, double h, const Colour& base);
void drawGiftBox(cairo_t* cr, double x, double y, double w, double h, const Colour& box, const Colour& ribbon);
// Colour parameter `key` of the entry, or `fallback` when absent or unknown.
Colour colourParam(const ManifestEntry& entry, const std::string& key, const Colour& fallback);

} // namespace assetgen
