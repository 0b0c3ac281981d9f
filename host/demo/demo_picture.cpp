/*
 * Lays out a title and one row per program on an image in memory, then saves it as a PNG. A row
 * holds a waveform panel, with the sine before and after, and a spectrum panel with a bar per
 * harmonic. The helpers share one cairo context and leave their colour, line width and font size
 * set in it, so each sets what it needs before it draws. Positions are in pixels, with y growing
 * downwards.
 */
#include "host/demo/demo_picture.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "host/audio_files/atomic_output_file.h"
#include "host/common/quoted.h"
#include "host/common/text_table.h"

namespace {

constexpr double kWidth = 1100;
constexpr double kMargin = 20;
constexpr double kTitleHeight = 56;
constexpr double kRowHeight = 150;
constexpr double kLabelHeight = 22;
constexpr double kPanelGap = 40;
constexpr double kWavePanelWidth = 560;
constexpr double kFontSize = 13;
constexpr double kSmallFontSize = 10;
// Harmonics this far below the fundamental sit on the floor of the bar chart.
constexpr double kSpectrumFloorDb = -100;
constexpr double kSpectrumGridStepDb = 20;

struct Rgb {
    double r, g, b;
};
constexpr Rgb kBackground{1, 1, 1};
constexpr Rgb kText{0.1, 0.1, 0.1};
constexpr Rgb kGrid{0.85, 0.85, 0.85};
constexpr Rgb kBefore{0.6, 0.6, 0.6};
constexpr Rgb kAfter{0.85, 0.3, 0.1};
constexpr Rgb kBar{0.2, 0.4, 0.75};

struct Box {
    double x, y, width, height;
};

void setColour(cairo_t* cr, Rgb colour) { cairo_set_source_rgb(cr, colour.r, colour.g, colour.b); }

void text(cairo_t* cr, double x, double y, const std::string& content, double size) {
    cairo_set_font_size(cr, size);
    setColour(cr, kText);
    cairo_move_to(cr, x, y);
    // Program names reach this point as the plug-in gave them, so control characters are replaced
    // here as they are in the table.
    cairo_show_text(cr, printable(content).c_str());
}

void frame(cairo_t* cr, const Box& box) {
    setColour(cr, kGrid);
    cairo_set_line_width(cr, 1);
    // Cairo centres a line on its coordinate. At a whole number a line one pixel wide would smear
    // over two rows; the half pixel puts it squarely on one.
    cairo_rectangle(cr, box.x + 0.5, box.y + 0.5, box.width, box.height);
    cairo_stroke(cr);
}

/// One trace scaled to its own peak, so that the shape shows whatever the level.
void trace(cairo_t* cr, const Box& box, const std::vector<float>& samples, Rgb colour, double width) {
    // A single sample would make the x step below divide by zero.
    if (samples.size() < 2) {
        return;
    }
    float peak = 0;
    for (const float s : samples) {
        peak = std::max(peak, std::fabs(s));
    }
    // Silence has no peak to scale to and is drawn as a flat line on the middle.
    const double scale = peak > 0 ? 1.0 / peak : 0.0;
    // Leaves a tenth of the half height free, so the peaks do not touch the frame: 48.6 of 54
    // pixels in a panel 108 high.
    const double half = box.height / 2 * 0.9;
    const double middle = box.y + box.height / 2;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double x = box.x + box.width * static_cast<double>(i) / static_cast<double>(samples.size() - 1);
        // Subtracted because y grows downwards, so positive samples rise above the middle.
        const double y = middle - samples[i] * scale * half;
        i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    setColour(cr, colour);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void waveformPanel(cairo_t* cr, const Box& box, const ProgramPortrait& portrait) {
    frame(cr, box);
    setColour(cr, kGrid);
    cairo_move_to(cr, box.x, box.y + box.height / 2 + 0.5);
    cairo_line_to(cr, box.x + box.width, box.y + box.height / 2 + 0.5);
    cairo_stroke(cr);
    // The order matters: the output is drawn second and lies over the input where they meet.
    trace(cr, box, portrait.before, kBefore, 1.5);
    trace(cr, box, portrait.after, kAfter, 2);
}

void spectrumPanel(cairo_t* cr, const Box& box, const ProgramPortrait& portrait) {
    frame(cr, box);
    // Pixels per decibel: a panel of 108 pixels over 100 dB gives 1.08.
    const double toY = box.height / -kSpectrumFloorDb;
    // Draws lines at 20, 40, 60 and 80 dB below the top. The frame already marks 0 and the floor.
    for (double db = kSpectrumGridStepDb; db < -kSpectrumFloorDb; db += kSpectrumGridStepDb) {
        // Set anew on every pass, because the label drawn at the end of the last one left the text
        // colour in the context.
        setColour(cr, kGrid);
        cairo_move_to(cr, box.x, box.y + db * toY + 0.5);
        cairo_line_to(cr, box.x + box.width, box.y + db * toY + 0.5);
        cairo_stroke(cr);
        text(cr, box.x + box.width + 4, box.y + db * toY + 4, std::to_string(-static_cast<int>(db)),
             kSmallFontSize);
    }
    const auto& levels = portrait.harmonicLevelsDb;
    if (levels.empty()) {
        return;
    }
    const double slot = box.width / static_cast<double>(levels.size());
    for (std::size_t k = 0; k < levels.size(); ++k) {
        // Relative to the fundamental: the chart shows the shape of the distortion, not its level.
        const double relative = std::clamp(levels[k] - levels[0], kSpectrumFloorDb, 0.0);
        // Measured up from the floor: a harmonic 40 dB below the fundamental gets (-40 + 100) *
        // 1.08 = 64.8 pixels. The fundamental is 0 dB relative to itself and fills the panel; a
        // harmonic louder than it is cut to the same height.
        const double height = (relative - kSpectrumFloorDb) * toY;
        setColour(cr, kBar);
        // The bar takes the middle 60% of its slot. With 20 harmonics across 436 pixels a slot is
        // 21.8 wide and the bar about 13.
        cairo_rectangle(cr, box.x + k * slot + slot * 0.2, box.y + box.height - height, slot * 0.6, height);
        cairo_fill(cr);
        text(cr, box.x + k * slot + slot * 0.3, box.y + box.height + 12, std::to_string(k + 1), kSmallFontSize);
    }
}

cairo_status_t writeToDescriptor(void* closure, const unsigned char* data, unsigned int length) {
    const int descriptor = *static_cast<int*>(closure);
    // write may accept fewer bytes than it was given, so the loop goes on from where it stopped:
    // if 5000 of 8192 are taken, 3192 remain. A result of zero counts as an error, as it would
    // otherwise loop forever.
    while (length > 0) {
        const ssize_t written = ::write(descriptor, data, length);
        if (written <= 0) {
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += written;
        length -= static_cast<unsigned int>(written);
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void drawDemoPicture(const std::filesystem::path& png, const std::vector<ProgramPortrait>& portraits,
                     double toneFrequency) {
    // Grows with the number of programs: three give 56 + 3 * 150 + 20 = 526 pixels.
    const double height = kTitleHeight + kRowHeight * static_cast<double>(portraits.size()) + kMargin;
    // If creation fails, cairo still returns a surface, in an error state that drawing ignores.
    // The status check on the PNG write at the end catches that too.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth), static_cast<int>(height)),
        cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
    cairo_t* cr = context.get();
    setColour(cr, kBackground);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    char heading[160];
    std::snprintf(heading, sizeof heading,
                  "%.0f Hz sine before (grey) and after (orange), each scaled to its own peak", toneFrequency);
    text(cr, kMargin, kMargin + 6, heading, kFontSize);
    const double spectrumX = kMargin + kWavePanelWidth + kPanelGap;
    text(cr, spectrumX, kMargin + 24, "Harmonics 1 to n of the output, dB below the fundamental", kFontSize);

    // Of a row's 150 pixels, 22 hold the name above and 20 the harmonic numbers below, which
    // leaves 108.
    const double panelHeight = kRowHeight - kLabelHeight - 20;
    for (std::size_t row = 0; row < portraits.size(); ++row) {
        const double top = kTitleHeight + kRowHeight * static_cast<double>(row);
        text(cr, kMargin, top + 16, std::to_string(row) + "  " + portraits[row].name, kFontSize);
        waveformPanel(cr, {kMargin, top + kLabelHeight, kWavePanelWidth, panelHeight}, portraits[row]);
        // The 24 pixels taken off the width keep room for the decibel labels, which stand to the
        // right of the frame.
        spectrumPanel(cr, {spectrumX, top + kLabelHeight, kWidth - spectrumX - kMargin - 24, panelHeight},
                      portraits[row]);
    }

    AtomicOutputFile output(png);
    // Cairo hands the address of this variable to writeToDescriptor, so it has to outlive the call
    // below.
    int descriptor = output.descriptor();
    if (cairo_surface_write_to_png_stream(surface.get(), writeToDescriptor, &descriptor) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot write " + quoted(png) + ": the picture could not be saved");
    }
    // Reached when the whole PNG has been written; the throw above leaves without a commit.
    output.commit();
}
