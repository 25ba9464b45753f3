// Screen previews for review: a few screens put together from the generated pictures at the
// positions the game gives them, so that a reviewer sees whether the sizes fit together.
// They are not assets and the game never loads them.
#include "Preview.h"

#include "Canvas.h"
#include "MapPath.h"

#include <cmath>
#include <map>
#include <memory>

namespace assetgen {

namespace {

// The screen size in points, held as doubles so that fractions such as 9 * H / 20 are not cut to
// integers.
constexpr double W = 640, H = 960;

// One preview being composed. Calls paint in order onto a single canvas, so later ones cover
// earlier ones, and positions count from the bottom-left as in the game while cairo counts from
// the top-left; each drawing method does that flip itself. Loaded pictures are kept until the
// object is destroyed.
class Screen {
public:
    explicit Screen(const std::string& folder)
        : assets(folder)
        , canvas(int(W), int(H))
    {
        // The screen starts black, so areas that no picture covers show as black.
        cairo_rectangle(canvas.cr(), 0, 0, W, H);
        setColour(canvas.cr(), palette::black);
        cairo_fill(canvas.cr());
    }
    ~Screen()
    {
        // The map owns its surfaces. Failed loads are stored as null, which cairo_surface_destroy
        // ignores.
        for (auto& [name, surface] : pictures)
            cairo_surface_destroy(surface);
    }
    // A copy would hold the same surface pointers and destroy them a second time.
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Size of a picture; {0, 0} when it is missing.
    std::pair<double, double> size(const std::string& name)
    {
        cairo_surface_t* s = picture(name);
        return s ? std::pair<double, double>(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s))
                 : std::pair<double, double>(0, 0);
    }

    // Draws a picture with its anchor at (x, y) in game coordinates (from the bottom-left),
    // optionally stretched to a content size.
    void place(const std::string& name, double x, double y, double ax = 0.5, double ay = 0.5, double sx = 1,
               double sy = 1)
    {
        cairo_surface_t* s = picture(name);
        if (!s) {
            // The preview goes on without the picture, so the rest can still be looked at; the
            // flag makes write() report failure at the end.
            missing = true;
            return;
        }
        double w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        cairo_t* cr = canvas.cr();
        cairo_save(cr);
        // Moves the origin to the picture's top-left corner after scaling. An anchor of (0, 0) is
        // the bottom-left corner and (1, 1) the top-right. For a picture 100 high, centred at y =
        // 480, the top is 960 - 480 - 0.5 * 100 = 430. The translation must come before the scale,
        // or the offset would be scaled too.
        cairo_translate(cr, x - ax * w * sx, H - y - (1 - ay) * h * sy);
        cairo_scale(cr, sx, sy);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    void stretch(const std::string& name, double x, double y, double ax, double ay, double w, double h)
    {
        // Turns a target size into scale factors: a picture 320 wide stretched to 640 gets a
        // factor of 2. The width test keeps the division away from the zero size of a picture that
        // was not loaded.
        auto [pw, ph] = size(name);
        if (pw > 0)
            place(name, x, y, ax, ay, w / pw, h / ph);
    }
    void label(const std::string& text, double x, double y, double points, Colour colour = palette::white)
    {
        TextStyle style { points, false, colour, palette::black, 0 };
        drawText(canvas.cr(), text, x, H - y, style);
    }
    // A stand-in for a picture the packs bring.
    void box(double cx, double cy, double w, double h, const Colour& colour)
    {
        // The centre is given from the bottom, while the rectangle starts at its top-left corner,
        // hence H - cy - h / 2.
        roundedRect(canvas.cr(), cx - w / 2, H - cy - h / 2, w, h, 16);
        setColour(canvas.cr(), colour);
        cairo_fill(canvas.cr());
    }
    // Lays translucent black over what has been drawn so far. Whatever must stay bright, such as a
    // dialog, has to be placed after this call.
    void dim(double alpha)
    {
        cairo_rectangle(canvas.cr(), 0, 0, W, H);
        setColour(canvas.cr(), palette::black.withAlpha(alpha));
        cairo_fill(canvas.cr());
    }
    // The file is written first and the flag tested afterwards, so a preview with gaps is still
    // saved although the result is false.
    bool write(const std::string& path) { return canvas.writePng(path) && !missing; }

private:
    cairo_surface_t* picture(const std::string& name)
    {
        // Each file is tried once per screen: a failed load is remembered as null and the null is
        // returned on later calls.
        auto it = pictures.find(name);
        if (it != pictures.end())
            return it->second;
        cairo_surface_t* s = cairo_image_surface_create_from_png((assets + "/" + name).c_str());
        // On failure cairo returns a surface in an error state and not a null pointer, so the
        // status has to be asked.
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            s = nullptr;
        }
        pictures[name] = s;
        return s;
    }

    std::string assets;
    Canvas canvas;
    std::map<std::string, cairo_surface_t*> pictures;
    bool missing = false;
};

// Paints the frame shared by the board and the two dialog screens. It covers the whole screen, so
// it must come before their own content.
void topBar(Screen& s, bool bonus)
{
    // The background hangs from the lower edge of the 120-point bar at full screen height, so its
    // lowest 120 points fall off the canvas.
    s.stretch("view_background.png", 0, H - 120, 0, 1, W, H);
    s.stretch("view_top_bar.png", 0, H, 0, 1, W, 120);
    s.place("button_level_normal.png", W / 2, H - 110);
    s.label("12", W / 2, H - 110 + 10 - 10, 32);
    s.place("button_back_normal.png", 50, H - 70);
    s.place("button_mail_normal.png", 150, H - 70);
    auto [cw, ch] = s.size("button_coin_normal.png");
    s.place("button_coin_normal.png", W - 100, H - 70);
    // Written as offsets from the button's left and bottom edges: the text lands 15 points right
    // of the button's centre, at x = 555, and 30 points below its top edge.
    s.label("x1250", W - 100 - cw / 2 + cw / 2 + 15, H - 70 - ch / 2 + ch - 30, 32);
    if (bonus) {
        auto [bw, bh] = s.size("button_bonus_normal.png");
        // Half the button's own width from the edge makes it sit flush with the right side; the
        // side buttons of the board use the same rule.
        s.place("button_bonus_normal.png", W - bw / 2, 9 * H / 20);
    }
}

// Builds the screen from measured picture sizes, so a changed picture size moves the neighbours
// that are computed from it.
bool boardPreview(const std::string& assets, const std::string& path)
{
    Screen s(assets);
    topBar(s, true);
    auto [pw, ph] = s.size("view_white_background.png");
    // The panel is made 0.615 of the screen width, 393.6 points, and the things on it use the same
    // factor to keep their proportions.
    double scale = 0.615 * W / pw;
    s.place("view_white_background.png", W / 2, H - 200, 0.5, 1, scale, scale);
    // The pack's question picture: a stand-in square of its declared size.
    double pictureSide = (W - 280) * scale;
    // Starts from the panel's bottom edge and goes up half its height plus 5 scaled points, so the
    // picture stands slightly above the panel's centre.
    double pictureY = H - 200 - ph * scale + (ph / 2 + 5) * scale;
    s.place("view_question_catagory.png", W / 2, H - 200 - ph * scale + (ph + 5) * scale, 0.5, 0.5, scale, scale);
    s.label("Pets", W / 2, H - 200 - ph * scale + (ph + 5) * scale + 10 * scale - 10 * scale, 28 * scale);
    s.box(W / 2, pictureY, pictureSide, pictureSide, Colour::rgb(220, 230, 240));
    s.label("question picture", W / 2, pictureY, 22, palette::stone);

    auto [cw, chh] = s.size("button_chocolate.png");
    // Seven tiles leave eight gaps counting both margins, and two rows leave three. With tiles 80
    // wide the gap is (640 - 560) / 8 = 10. The keyboard takes the lowest fifth of the screen, 192
    // points.
    double gx = (W - 7 * cw) / 8, gy = (0.2 * H - 2 * chh) / 3;
    const char* letters = "CATQWERUIOPLMN";
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 7; ++column) {
            // Tiles are numbered from the bottom row up, so 0 to 6 are the lower row and 7 to 13
            // the upper one.
            int k = 7 * row + column;
            double x = (cw + gx) * column + cw / 2 + gx, y = (chh + gy) * row + chh / 2 + gy;
            s.place(k == 5 ? "button_chocolate_selected.png" : "button_chocolate.png", x, y);
            // Tile 5 shows the selected picture without a letter. Tiles 0 to 2 stand for C, A and
            // T, which appear in the answer slots instead, so they stay blank.
            if (k != 5 && k > 2)
                s.label(std::string(1, letters[k]), x, y + 5, 0.8 * chh * 0.72);
        }
    // Two lines of slots: "ICE=CREAMS" style, nine on the lower line.
    auto [sw, sh] = s.size("button_answer.png");
    // Slots are drawn at 0.9 of their width, and this is that drawn width; the 15-point gap is
    // added separately.
    double pitch = 0.9 * sw;
    // The sum comes to the top edge of the upper tile row. For tiles 80 high the gap is 10.67, and
    // 181.33 is cut to 181.
    double top = std::trunc((chh + gy) + chh / 2 + gy + chh / 2);
    // Half of the space between the tiles and the area reserved above. With a top of 181 this is
    // (960 - 603.2 - 181) / 2 = 87.9, cut to 87.
    double free = std::trunc((H - (0.63 * W + 200) - top) / 2);
    // The upper line's lower edge is 10 points above the middle of that space, and the lower
    // line's upper edge lies on the middle, which leaves 10 points between them.
    double y = top + free + sh / 2 + 10;
    int u = 3, v = 9;
    // Left margins that centre each line. For a pitch of 50, three slots give (640 - 150 - 30) / 2
    // = 230 and nine give (640 - 450 - 120) / 2 = 35.
    double mu = (W - u * pitch - 15 * (u - 1)) / 2, mv = (W - v * pitch - 15 * (v - 1)) / 2;
    const char* line1 = "CAT";
    for (int i = 0; i < u; ++i) {
        double x = pitch / 2 + mu + i * (pitch + 15);
        s.place("button_answer.png", x, y, 0.5, 0.5, 0.9, 1);
        s.label(std::string(1, line1[i]), x, y, 0.8 * pitch * 0.72);
    }
    for (int i = 0; i < v; ++i)
        s.place("button_answer.png", pitch / 2 + mv + i * (pitch + 15), y - sh - 10, 0.5, 0.5, 0.9, 1);

    auto [iw, ih] = s.size("button_clip.png");
    s.place("button_clip.png", iw / 2, 7 * H / 10);
    s.label("60", iw / 2, 7 * H / 10 - 20, 22);
    auto [bw, bh] = s.size("button_bite_normal.png");
    s.place("button_bite_normal.png", bw / 2, 11 * H / 20);
    s.place("view_bite_coin.png", bw / 4, 11 * H / 20 - 22);
    s.label("100", bw / 2, 11 * H / 20 - 20, 22);
    auto [fw, fh] = s.size("button_game_layer_fb_share.png");
    s.place("button_game_layer_fb_share.png", W - fw / 2, 3 * H / 4);
    auto [hw, hh] = s.size("button_help_normal.png");
    s.place("button_help_normal.png", W - hw / 2, 3 * H / 5);
    return s.write(path);
}

bool titlePreview(const std::string& assets, const std::string& path)
{
    Screen s(assets);
    s.stretch("view_background.png", 0, H - 120, 0, 1, W, H);
    s.stretch("view_top_bar.png", 0, H, 0, 1, W, 120);
    s.label("You did better than  42.50% of the players.", W / 2, H - 50, 32);
    s.place("view_logo.png", W / 2, H - 120);
    auto [cw, chh] = s.size("view_chocolate.png");
    s.place("view_chocolate.png", W / 2, 0.45 * H);
    auto [pw, ph] = s.size("view_package.png");
    // The chocolate is centred at 0.45 * H, so half its height below that is its lower edge. The
    // package stands on the same line and is drawn later, so it covers the chocolate where they
    // overlap.
    double packageLeft = W / 2 - pw / 2, packageBottom = 0.45 * H - chh / 2;
    s.place("view_package.png", W / 2, packageBottom, 0.5, 0);
    // The level button is centred on the package's top right corner.
    s.place("button_level_normal.png", packageLeft + pw, packageBottom + ph);
    s.label("12", packageLeft + pw, packageBottom + ph, 32);
    s.place("button_play_normal.png", W / 2 - 120, H / 4);
    s.place("button_fb_login_normal.png", W / 2 + 120, H / 4);
    s.place("button_sound_on_normal.png", 50, 50);
    s.place("button_login_setting_normal.png", W - 50, 50);
    return s.write(path);
}

bool mapPreview(const std::string& assets, const std::string& path)
{
    Screen s(assets);
    // The map area ends where the 120-point top bar begins, at y = 840.
    double band = H - 120;
    std::vector<MapPoint> centres = mapButtonCentres();
    // Chapter 1 at the bottom of the band, chapter 2 above it.
    for (int chapter = 1; chapter <= 2; ++chapter) {
        // Chapters are stacked by the full map height, so chapter 2 starts at 2200, above the
        // 960-point canvas. Its picture is still loaded, and write() fails if that load does.
        double y = (chapter - 1) * mapHeight;
        s.place("view_chapter_map_" + std::to_string(chapter) + ".png", W / 2, y, 0.5, 0);
        for (size_t i = 0; i < centres.size(); ++i) {
            // Numbers run on across chapters: the first button of chapter 2 is 40 + 0 + 1 = 41.
            int n = 40 * (chapter - 1) + int(i) + 1;
            // Shows a player at question 7: 1 to 6 are green, 7 is orange and later ones gray. The
            // first button of each chapter uses the big picture, for example
            // "button_green_big.png".
            const char* colour = n < 7 ? "green" : n == 7 ? "orange" : "gray";
            std::string picture = std::string("button_") + colour + (i == 0 ? "_big.png" : "_small.png");
            double by = y + centres[i].y;
            // Buttons centred up to 60 points above the map area are kept, because their lower
            // part may still reach into it.
            if (by > band + 60)
                continue;
            s.place(picture, centres[i].x, by);
            s.label(std::to_string(n), centres[i].x, by + 5, i == 0 ? 44 : 30);
            if (n == 7)
                s.place("view_arrow.png", centres[i].x, by + 15, 0.5, 0);
        }
    }
    // Drawn after the map so that it hides the road and buttons that run up behind it.
    s.stretch("view_top_bar.png", 0, H, 0, 1, W, 120);
    s.place("button_level_normal.png", W / 2, H - 120 + 55);
    s.place("button_back_normal.png", 50, H - 70);
    s.place("button_mail_normal.png", 150, H - 70);
    s.place("button_coin_normal.png", W - 100, H - 70);
    return s.write(path);
}

bool dialogPreview(const std::string& assets, const std::string& path)
{
    Screen s(assets);
    topBar(s, true);
    s.dim(200 / 255.0);
    auto [cw, chh] = s.size("view_message_box_content.png");
    // Only the height is scaled, to a quarter of the screen. The middle piece then spans y = 360
    // to 600, the top piece stands on 600 and the bottom piece hangs from 360.
    double sy = (H / 4) / chh;
    s.place("view_message_box_content.png", W / 2, H / 2, 0.5, 0.5, 1, sy);
    s.place("view_message_box_top.png", W / 2, H / 2 + H / 8, 0.5, 0);
    auto [tw, th] = s.size("view_message_box_top.png");
    s.label("System", W / 2, H / 2 + H / 8 + th / 2, 50);
    s.place("view_message_box_bottom.png", W / 2, H / 2 - H / 8, 0.5, 1);
    auto [bw, bh] = s.size("view_message_box_bottom.png");
    s.label("Not enough gold", W / 2, H / 2, 32, palette::black);
    s.place("button_free_coin_normal.png", W / 2, H / 2 - 80);
    double left = W / 2 - bw / 2, bottom = H / 2 - H / 8 - bh;
    // The two buttons sit at the thirds of the bottom piece, each moved 25 points outwards. For a
    // piece 600 wide they are 175 and 425 points from its left edge.
    s.place("button_message_box_normal.png", left + bw / 3 - 25, bottom + bh / 2);
    s.label("OK", left + bw / 3 - 25, bottom + bh / 2, 32);
    s.place("button_message_box_normal.png", left + 2 * bw / 3 + 25, bottom + bh / 2);
    s.label("Cancel", left + 2 * bw / 3 + 25, bottom + bh / 2, 32);
    return s.write(path);
}

bool promptPreview(const std::string& assets, const std::string& path)
{
    Screen s(assets);
    topBar(s, true);
    s.dim(200 / 255.0);
    auto [pw, ph] = s.size("view_getfreegold.png");
    // The panel's left and lower edges, from which the controls below it are placed.
    double left = W / 2 - pw / 2, bottom = 3 * H / 5 - ph / 2;
    s.place("view_getfreegold.png", W / 2, 3 * H / 5);
    // The anchor is the top right corner, so the shrunken button stays aligned with the panel's
    // right edge, 50 points below it.
    s.place("button_confirm_normal.png", left + pw, bottom - 50, 1, 1, 0.7, 0.7);
    auto [tw, th] = s.size("button_check_disable.png");
    s.place("button_check_disable.png", left, bottom - 50, 0, 1);
    // The text starts 20 points right of the check box. The box hangs from its top edge, so half
    // its height further down is its middle, where the text is centred.
    s.place("view_nevershowagain.png", left + tw + 20, bottom - 50 - th / 2, 0, 0.5);
    return s.write(path);
}

bool newChapterPreview(const std::string& assets, const std::string& path)
{
    Screen s(assets);
    s.stretch("view_chapter_background.png", 0, H, 0, 1, W, H);
    s.place("button_level_normal.png", W / 2, H - 110);
    s.label("40", W / 2, H - 110, 32);
    s.place("view_chapter_package_background.png", W / 2, 0.8 * H, 0.5, 1);
    // The pack's chapter box: a stand-in of its declared size.
    s.box(W / 2, 0.8 * H - 160, 320, 320, Colour::rgb(120, 80, 50));
    s.label("chapter box", W / 2, 0.8 * H - 160, 24, palette::cream);
    s.place("view_chapter_title.png", W / 2, 0.8 * H + 10);
    // Held by its top right corner, so the scale of 0.75 does not shift its distance from the
    // screen edge.
    s.place("button_refresh.png", W - 35, H - 140, 1, 1, 0.75, 0.75);
    auto [dw, dh] = s.size("view_description_background.png");
    // Brings the panel to 480 points wide. Offsets on it are given in the picture's own points and
    // multiplied by this factor.
    double dscale = 0.75 * W / dw;
    double dLeft = W / 2 - dw * dscale / 2, dBottom = 0.15 * H - dh * dscale / 2;
    s.place("view_description_background.png", W / 2, 0.15 * H, 0.5, 0.5, dscale, dscale);
    s.label("Ask 3 friends to open this stage", W / 2, dBottom + (dh - 30) * dscale, 35 * 0.8, palette::black);
    // Three presents, symmetric about the panel's centre: for a panel 600 wide the offsets are
    // 140, 300 and 460, which become 112, 240 and 368 on screen.
    for (double fx : { dw / 4 - 10, dw / 2, 3 * dw / 4 + 10 })
        s.place("view_present.png", dLeft + fx * dscale, dBottom + (dh - 120) * dscale);
    // The help buttons are added after the panel and stand on it.
    s.place("button_help_fb_normal.png", W / 3 - 10, 0.08 * H);
    s.place("button_help_coin_normal.png", 2 * W / 3 + 10, 0.08 * H);
    s.place("button_play_normal.png", W / 2, 0.35 * H);
    auto [bw, bh] = s.size("button_bonus_normal.png");
    s.place("button_bonus_normal.png", W - bw / 2, 9 * H / 20);
    s.place("button_back_normal.png", 50, H - 70);
    s.place("button_mail_normal.png", 150, H - 70);
    s.place("button_coin_normal.png", W - 100, H - 70);
    return s.write(path);
}

} // namespace

// Draws each preview from pictures that must already be in the assets folder. An empty result
// means that every job reported success.
std::vector<std::string> drawPreviews(const std::string& assetsFolder, const std::string& outputFolder)
{
    // Comes before the jobs because the previews draw text.
    prepareThreadFonts();
    std::vector<std::string> problems;
    struct Job {
        const char* file;
        bool (*draw)(const std::string&, const std::string&);
    };
    // A new preview needs a function with this signature and a row here; the file name is used
    // both for the output path and in the problem message.
    const Job jobs[] = { { "preview_board.png", boardPreview },   { "preview_title.png", titlePreview },
                         { "preview_map.png", mapPreview },       { "preview_dialog.png", dialogPreview },
                         { "preview_prompt.png", promptPreview }, { "preview_new_chapter.png", newChapterPreview } };
    // A failed job adds its message and the loop continues, so one run reports on the whole table.
    for (const Job& job : jobs)
        if (!job.draw(assetsFolder, outputFolder + "/" + job.file))
            problems.push_back(std::string("preview ") + job.file
                               + ": a picture is missing or the file cannot be written");
    return problems;
}

} // namespace assetgen
