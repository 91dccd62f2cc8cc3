// The folder snapshot of the program-run fixture.
#include "tests/support/program_in_folder.h"

namespace linefill::detail {

// Walks the folder recursively and maps each entry's relative path to its bytes, or to nullopt for
// a directory, so two snapshots are equal only when names and contents are.
FolderEntries folder_entries(const std::filesystem::path& folder)
{
    FolderEntries entries;
    for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_directory()) entries[name] = std::nullopt;
        else entries[name] = read_file(entry.path());
    }
    return entries;
}

}  // namespace linefill::detail
