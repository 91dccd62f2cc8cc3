// The extension linefill._linefill: the library's calls for NumPy arrays and file names. Each
// call takes what it needs out of Python objects, releases the GIL while the library works and
// hands back plain tuples, which the package's __init__.py turns into named tuples.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "linefill/linefill.h"

namespace py = pybind11;

namespace {

// linefill.Error. It lives as long as the interpreter: the translator below has no other way to
// reach it.
PyObject* error_type = nullptr;

// The library's texts hold file names as the bytes they were given; decoding them the way
// os.fsdecode does keeps any name, UTF-8 or not, and gives it back unchanged to os.fsencode.
py::str text_of(const std::string& bytes)
{
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    if (text == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

// str(error) is the console's message; error.reason what the console writes beside it on
// standard error, "" where it writes nothing.
void translate_library_error(std::exception_ptr failure)
{
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const linefill::Error& error) {
        // A failure to make the exception leaves its own Python error set, which is raised instead.
        try {
            py::object raised = py::reinterpret_borrow<py::object>(error_type)(text_of(error.what()));
            raised.attr("reason") = text_of(error.reason());
            PyErr_SetObject(error_type, raised.ptr());
        } catch (py::error_already_set& failed) {
            failed.restore();
        }
    }
}

// A file name as os.fsencode gave it; like open(), the module refuses one that the system would
// cut short at a zero byte.
void check_file_name(const std::string& name)
{
    if (name.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
}

// Where an array's samples lie: checked while the GIL is held, and read while it is not, the
// array kept alive (and its buffer with it) by the caller's reference.
struct PictureSamples {
    const uint8_t* first_row = nullptr;
    py::ssize_t row_stride = 0;
    py::ssize_t column_stride = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A picture copied out of its array, rows packed: for the arrays whose rows the library cannot
// read where they lie, and for the writes, so that Python code may change the array while the
// file is written without the GIL.
struct OwnedPicture {
    std::vector<uint8_t> samples;
    int32_t width = 0;
    int32_t height = 0;

    linefill::GrayView view() const { return {samples.data(), width, height, width}; }
};

// A side past what the library takes is refused before anything is copied: a strided view of a
// few bytes may stand for gigabytes.
int32_t picture_extent(py::ssize_t extent, const char* what)
{
    if (extent > linefill::LARGEST_SIDE)
        throw py::value_error("a picture has at most " + std::to_string(linefill::LARGEST_SIDE) + " " + what +
                              "; this one has " + std::to_string(extent));
    return static_cast<int32_t>(extent);
}

// Takes any strides, negative ones and column steps included, since slices and transposes of a
// picture are pictures too.
PictureSamples picture_samples(const py::array& array)
{
    if (array.ndim() != 2)
        throw py::value_error("a picture is a 2-D array, rows by columns; this one has " +
                              std::to_string(array.ndim()) + " dimensions");
    if (!py::isinstance<py::array_t<uint8_t>>(array))
        throw py::type_error("a picture holds uint8 gray values; this one holds " +
                             py::str(array.dtype()).cast<std::string>());
    PictureSamples picture;
    picture.height = picture_extent(array.shape(0), "rows");
    picture.width = picture_extent(array.shape(1), "columns");
    picture.first_row = static_cast<const uint8_t*>(array.data());
    picture.row_stride = array.strides(0);
    picture.column_stride = array.strides(1);
    return picture;
}

// Whether the library can read the array's rows where they lie: each row's samples side by side,
// rows one after another as a GrayView lays them out.
bool rows_in_place(const PictureSamples& source)
{
    return source.column_stride == 1 && (source.height <= 1 || source.row_stride >= source.width);
}

// Runs without the GIL, so that other threads go on while a large picture is copied.
OwnedPicture copy_picture(const PictureSamples& source)
{
    OwnedPicture picture;
    picture.height = source.height;
    picture.width = source.width;
    const auto width = static_cast<size_t>(picture.width);
    picture.samples.resize(static_cast<size_t>(picture.height) * width);
    for (int32_t row = 0; row < picture.height; ++row) {
        const uint8_t* from = source.first_row + row * source.row_stride;
        uint8_t* target = picture.samples.data() + static_cast<size_t>(row) * width;
        if (source.column_stride == 1) {
            std::memcpy(target, from, width);
        } else {
            for (size_t column = 0; column < width; ++column)
                target[column] = from[static_cast<py::ssize_t>(column) * source.column_stride];
        }
    }
    return picture;
}

// Hands a vector to NumPy without copying it, as an array of the given shape: the array keeps
// the vector alive.
template <typename Sample>
py::array_t<Sample> array_of(std::vector<Sample>&& samples, std::vector<py::ssize_t> shape)
{
    auto owned = std::make_unique<std::vector<Sample>>(std::move(samples));
    const Sample* data = owned->data();
    py::capsule keeper(owned.get(), [](void* vector) { delete static_cast<std::vector<Sample>*>(vector); });
    owned.release();
    return py::array_t<Sample>(shape, data, keeper);
}

py::array_t<uint8_t> array_of(std::vector<uint8_t>&& pixels, int32_t height, int32_t width)
{
    return array_of(std::move(pixels), {static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width)});
}

// (region_count, [(label, boundary_value_count, black_contact, value), ...], transcript bytes)
py::tuple tuple_of(const linefill::Report& report)
{
    py::list regions;
    for (const linefill::RegionReport& region : report.regions)
        regions.append(py::make_tuple(region.label, region.boundary_value_count, region.black_contact,
                                      static_cast<int>(region.value)));
    return py::make_tuple(report.region_count, regions, py::bytes(report.transcript));
}

py::list list_of(const std::vector<std::string>& warnings)
{
    py::list texts;
    for (const std::string& warning : warnings) texts.append(text_of(warning));
    return texts;
}

// (label, pixel_count, (top, left, bottom, right), (start_row, start_column),
//  [(gray, steps), ...], black_steps, boundary_value_count, black_contact, value, outcome word,
//  step_limit, unfilled_pixels, closings)
py::list records_of(const std::vector<linefill::RegionRecord>& records)
{
    py::list rows;
    for (const linefill::RegionRecord& record : records) {
        py::list grays;
        for (const linefill::GraySteps& gray : record.grays)
            grays.append(py::make_tuple(static_cast<int>(gray.gray), gray.steps));
        rows.append(py::make_tuple(
            record.label, record.pixel_count, py::make_tuple(record.top, record.left, record.bottom, record.right),
            py::make_tuple(record.start_row, record.start_column), grays, record.black_steps,
            record.boundary_value_count, record.black_contact, static_cast<int>(record.value),
            linefill::outcome_word(record.outcome), record.step_limit, record.unfilled_pixels, record.closings));
    }
    return rows;
}

py::tuple fill(const py::array& array, const std::string& name, bool explain, int32_t thread_count, bool clean,
               int32_t close_gaps, bool whole_borders)
{
    if (thread_count < 0)
        throw py::value_error("thread_count is 0 (as many as the process may use) or more; this one is " +
                              std::to_string(thread_count));
    const PictureSamples samples = picture_samples(array);
    // The result is allocated once, here, and the library writes the finished picture into it.
    // Where NumPy cannot have that memory, the library makes the result itself, so that its
    // memory check refuses a picture too large with its own message.
    std::optional<py::array_t<uint8_t>> pixels;
    try {
        pixels.emplace(std::vector<py::ssize_t>{samples.height, samples.width});
    } catch (py::error_already_set& failure) {
        if (!failure.matches(PyExc_MemoryError)) throw;
    }
    uint8_t* const result_rows = pixels ? pixels->mutable_data() : nullptr;
    linefill::Filled filled;
    {
        py::gil_scoped_release unlocked;
        linefill::FillOptions options{name};
        options.explain = explain;
        options.thread_count = thread_count;
        options.clean = clean;
        options.close_gaps = close_gaps;
        options.whole_borders = whole_borders;
        // The library copies the picture once before its work, so rows that lie as it reads them
        // need no copy of their own here; the caller's reference keeps the array alive meanwhile.
        const bool in_place = rows_in_place(samples);
        const OwnedPicture copied = in_place ? OwnedPicture{} : copy_picture(samples);
        const linefill::GrayView picture =
            in_place ? linefill::GrayView{samples.first_row, samples.width, samples.height, samples.row_stride}
                     : copied.view();
        if (result_rows != nullptr) {
            filled = linefill::fill(picture, {result_rows, samples.width, samples.height, samples.width}, options);
        } else {
            filled = linefill::fill(picture, options);
        }
    }
    py::object explanation = py::none();
    if (explain) {
        linefill::Explanation& made = filled.explanation;
        const py::ssize_t height = made.height;
        const py::ssize_t width = made.width;
        explanation = py::make_tuple(array_of(std::move(made.rgb), {height, width, py::ssize_t{3}}),
                                     array_of(std::move(made.labels), {height, width}), records_of(made.records));
    }
    py::object result = pixels ? py::object(*pixels) : array_of(std::move(filled.pixels), filled.height, filled.width);
    return py::make_tuple(result, tuple_of(filled.report), explanation);
}

py::array clean(const py::array& array, const std::string& name, int32_t thread_count, bool ink)
{
    if (thread_count < 0)
        throw py::value_error("thread_count is 0 (as many as the process may use) or more; this one is " +
                              std::to_string(thread_count));
    const PictureSamples samples = picture_samples(array);
    linefill::Cleaned cleaned;
    {
        py::gil_scoped_release unlocked;
        const OwnedPicture picture = copy_picture(samples);
        linefill::CleanOptions options{name};
        options.thread_count = thread_count;
        options.ink = ink;
        cleaned = linefill::clean(picture.view(), options);
    }
    return array_of(std::move(cleaned.pixels), cleaned.height, cleaned.width);
}

py::tuple read_bitmap(const std::string& path)
{
    check_file_name(path);
    linefill::Bitmap bitmap;
    {
        py::gil_scoped_release unlocked;
        bitmap = linefill::read_bitmap(path);
    }
    return py::make_tuple(array_of(std::move(bitmap.pixels), bitmap.height, bitmap.width), list_of(bitmap.warnings));
}

void write_bitmap(const std::string& path, const py::array& array)
{
    check_file_name(path);
    const PictureSamples samples = picture_samples(array);
    py::gil_scoped_release unlocked;
    linefill::write_bitmap(path, copy_picture(samples).view());
}

py::tuple read_picture(const std::string& path, bool ink)
{
    check_file_name(path);
    linefill::ReadOptions options;
    options.ink = ink;
    linefill::Picture picture;
    {
        py::gil_scoped_release unlocked;
        picture = linefill::read_picture(path, options);
    }
    return py::make_tuple(array_of(std::move(picture.pixels), picture.height, picture.width),
                          list_of(picture.warnings));
}

void write_picture(const std::string& path, const py::array& array)
{
    check_file_name(path);
    const PictureSamples samples = picture_samples(array);
    py::gil_scoped_release unlocked;
    linefill::write_picture(path, copy_picture(samples).view());
}

// An empty explanation_picture or region_table is not written, as the console without --explain
// or --regions.
py::tuple fill_file(const std::string& input, const std::string& output, const std::string& explanation_picture,
                    const std::string& region_table, bool ink, bool strict, bool clean, int32_t close_gaps,
                    bool whole_borders)
{
    for (const std::string* name : {&input, &output, &explanation_picture, &region_table}) check_file_name(*name);
    linefill::FileOptions options;
    options.explanation = {explanation_picture, region_table};
    options.ink = ink;
    options.strict = strict;
    options.clean = clean;
    options.close_gaps = close_gaps;
    options.whole_borders = whole_borders;
    linefill::FileConversion conversion;
    {
        py::gil_scoped_release unlocked;
        conversion = linefill::fill_file(input, output, options);
    }
    return py::make_tuple(tuple_of(conversion.report), list_of(conversion.warnings));
}

}  // namespace

PYBIND11_MODULE(_linefill, module)
{
    module.doc() = "The linefill library's calls; use them through the linefill package.";

    // reason is "" on the class, so that an Error made in Python has one too.
    py::dict error_attributes;
    error_attributes["reason"] = py::str("");
    error_type = PyErr_NewExceptionWithDoc(
        "linefill.Error",
        "A failure of linefill: str(error) is the console's message; error.reason what the console writes "
        "beside it on standard error (why a file cannot be read, the formats linefill reads), \"\" when "
        "nothing.",
        PyExc_Exception, error_attributes.ptr());
    if (error_type == nullptr) throw py::error_already_set();
    module.add_object("Error", py::handle(error_type));
    py::register_exception_translator(translate_library_error);

    module.def("version", &linefill::version);
    module.def("fill", &fill, py::arg("picture"), py::arg("name"), py::arg("explain"), py::arg("thread_count"),
               py::arg("clean"), py::arg("close_gaps"), py::arg("whole_borders"));
    module.def("clean", &clean, py::arg("picture"), py::arg("name"), py::arg("thread_count"), py::arg("ink"));
    module.def("read_bitmap", &read_bitmap, py::arg("path"));
    module.def("write_bitmap", &write_bitmap, py::arg("path"), py::arg("picture"));
    module.def("read_picture", &read_picture, py::arg("path"), py::arg("ink"));
    module.def("write_picture", &write_picture, py::arg("path"), py::arg("picture"));
    module.def("fill_file", &fill_file, py::arg("input"), py::arg("output"), py::arg("explanation_picture"),
               py::arg("region_table"), py::arg("ink"), py::arg("strict"), py::arg("clean"), py::arg("close_gaps"),
               py::arg("whole_borders"));
}
