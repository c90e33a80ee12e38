// What a run killed half-way leaves behind (a decrypted image on its way to being staged for
// restore, a verify's private folder with the books in clear, a download from an online service,
// a torn backup or snapshot, a torn export, a torn copy in the copy folder) is removed at the next start, before anything else uses
// those folders.
//
// Another copy of the program may be running on the same data folder and writing such files at
// that very moment. Every run therefore holds the data folder's run lock (a flock on a file of its
// own, never on the books) for as long as it runs, and only a start that finds nobody else holding
// it sweeps.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace ferovanta::lib {

inline constexpr std::string_view kRunLockName = ".ferovanta-run.lock";

class DataFolderHold {
public:
    // Never fails: a lock that cannot be had only means that nothing is swept. When another start
    // is still sweeping, waits for it to finish.
    static std::shared_ptr<DataFolderHold> take(const std::filesystem::path& data_dir);
    ~DataFolderHold();
    DataFolderHold(const DataFolderHold&) = delete;
    DataFolderHold& operator=(const DataFolderHold&) = delete;

    // Whether no other run holds the folder, so that what lies in it is an earlier run's.
    bool alone() const { return alone_; }
    // Whether another run holds the folder now, without taking it: for a start that has not begun
    // its own run yet.
    static bool held_by_another(const std::filesystem::path& data_dir);
    // The start is over: from the sweeping start's exclusive hold to a running program's shared
    // one, so that later starts see this run.
    void share();

private:
    DataFolderHold() = default;
    int fd_ = -1;
    bool alone_ = false;
};

// Removes earlier runs' leftovers from the data folder, its backups folder and its exports folder.
// Nothing else is touched: not the books, not "restore.pending.db", not a backup.
void sweep_data_folder(const std::filesystem::path& data_dir);

// Removes the torn copies the books of `data_dir` left in the copy folder the user chose. The
// books of another data folder may share that folder and be copying into it right now: their
// copies, marked as theirs, stay. An unmarked one (from a release before the marks) goes only
// once nothing has written it for a day. Nothing else there is touched.
void sweep_copy_folder(const std::filesystem::path& folder, const std::filesystem::path& data_dir);

}  // namespace ferovanta::lib
