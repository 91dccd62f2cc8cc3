// Names typed at the prompts are read straight from standard input's buffer, one byte at a time,
// with the same word breaks as formatted input, so that reading can stop at the length limit.
#include "app/dialogue.h"

#include <cstdio>
#include <iostream>

#include "app/console.h"
#include "app/run_state.h"
#include "bitmap/bitmap_layout.h"
#include "bitmap/bitmap_reader.h"
#include "bitmap/bitmap_writer.h"
#include "common/constants.h"
#include "common/errors.h"
#include "explain/explanation.h"

namespace {

bool breaks_word(int byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

NameAnswer judge(const std::string& name)
{
    if (name.size() > MAX_NAME_BYTES || name.find('\0') != std::string::npos) return NameAnswer::unusable;
    return NameAnswer::given;
}

NameAnswer ask_for_name(const char* prompt, std::string& name)
{
    write_console(std::string(prompt) + "\n");
    flush_console();
    if (!names_on_command_line) return read_name_word(name);
    name = command_line_names.front();
    command_line_names.erase(command_line_names.begin());
    const NameAnswer answer = judge(name);
    if (answer == NameAnswer::unusable && name.size() > MAX_NAME_BYTES) name.resize(MAX_NAME_BYTES);
    return answer;
}

}  // namespace

NameAnswer read_name_word(std::string& name)
{
    name.clear();
    std::streambuf* input = std::cin.rdbuf();
    constexpr int END = std::char_traits<char>::eof();
    int byte = input->sgetc();
    while (byte != END && breaks_word(byte)) byte = input->snextc();
    while (byte != END && !breaks_word(byte)) {
        if (name.size() == MAX_NAME_BYTES) return NameAnswer::unusable;
        name.push_back(static_cast<char>(byte));
        byte = input->snextc();
    }
    if (name.empty()) return NameAnswer::none;
    return judge(name);
}

void read_bitmap_header()
{
    if (ask_for_name("PLEASE ENTER THE OPEN FILENAME::", file_name) == NameAnswer::unusable)
        fail_with(cannot_open_message(file_name));
    try {
        probe_file = open_bitmap(file_name, input_identity, image_width, image_height);
        for (const std::string& warning : layout_warnings(probe_file.get(), input_identity, image_width, image_height))
            std::fprintf(stderr, "linefill: %s: %s (see \"Bring your own picture\" in the README)\n", file_name.c_str(),
                         warning.c_str());
        check_bitmap_claim(file_name, input_identity, image_height, image_width, thread_count,
                           explanation_asked(explanation_files) ? explanation_memory_bytes(image_height, image_width, false)
                                                                : 0);
    } catch (const linefill::Error& error) {
        fail_with(error.what());
    }
}

void read_bitmap_pixels(const std::string& name, Plane source_plane, int32_t image_height, int32_t image_width,
                        int32_t thread_count)
{
    try {
        pixel_file = reopen_bitmap(name, input_identity);
    } catch (const linefill::Error& error) {
        fail_with(error.what());
    }
    padded_row_bytes = padded_row_length(image_width);
    read_pixel_rows(pixel_file.get(), source_plane, image_height, image_width, thread_count);
}

void write_bitmap(std::string& name, Plane fill_plane, int32_t image_height, int32_t image_width, int32_t thread_count)
{
    // At the end of the input no name is given: the input name that was in the buffer must not
    // be taken as the output name, or the picture the user started from would be overwritten.
    if (ask_for_name("PLEASE ENTER THE SAVE FILENAME::", name) != NameAnswer::given)
        fail_with(cannot_write_message(name));
    try {
        create_output(name, output_file);
    } catch (const linefill::Error& error) {
        fail_with(error.what());
    }
    padded_row_bytes = padded_row_length(image_width);
    if (!write_bitmap_bytes(output_file.file.get(), fill_plane, image_height, image_width, thread_count))
        fail_with(cannot_write_message(name));
}

void run_or_fail(const std::string& name, const std::function<void()>& steps)
{
    try {
        naming_failures(name, image_width, image_height, steps);
    } catch (const linefill::Error& error) {
        fail_with(error.what());
    }
}

void close_files()
{
    probe_file.reset();
    pixel_file.reset();
    try {
        finish_output(output_file, file_name);
    } catch (const linefill::Error& error) {
        fail_with(error.what());
    }
}
