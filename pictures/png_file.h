// PNG files through libpng, written like the output picture: to a temporary file beside the
// name, put in place only once complete. The rows come piece by piece from the caller, so a
// picture need not be held whole; zlib runs at its fastest level on the pieces side by side,
// since the pictures are large and mostly flat.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace linefill::detail {

// Fills rows first_row to end_row - 1 of the picture, channels bytes a pixel, row after row. The
// PNG writer calls it from several threads at once, for rows apart.
using RowBand = std::function<void(int32_t first_row, int32_t end_row, uint8_t* rows)>;

// channels 1 is a gray picture, 3 an RGB one; every pixel becomes a square of scale pixels a
// side; band and the compression run on up to thread_count threads. Throws linefill::Error
// ("Cannot write file...<path>") on any failure, among them a picture without pixels, which PNG
// cannot hold, and one enlarged past what PNG or zlib can take (2^31 - 1 pixels a side, 2^32 - 1
// bytes in the scale copies of one filtered row).
void write_png(const std::string& path, int32_t width, int32_t height, int32_t channels, int32_t scale,
               int32_t thread_count, const RowBand& band);

// Rows of a band: as many as fill about 2 MiB, at least one; width may be that of the enlarged
// rows, which need not fit in 32 bits. The PNG, TIFF and PGM writers take their rows so.
int32_t band_rows(int64_t width, int32_t channels);

// What the writer holds at most while it writes a picture of that width on thread_count threads:
// each thread's piece, its filtered and its deflated copy, and the deflated pieces of a round.
uint64_t png_writer_memory_bytes(int64_t width, int32_t channels, int32_t scale, int32_t thread_count);

// The same PNG into a file already open, for a file that lands together with others; false on
// any failure.
bool write_png_to(std::FILE* file, int32_t width, int32_t height, int32_t channels, int32_t scale, int32_t thread_count,
                  const RowBand& band);

}  // namespace linefill::detail
