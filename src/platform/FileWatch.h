#pragma once

#include <string>
#include <vector>

/*
 * The system's word that a watched path has changed: a file itself, or the names in a
 * folder. Its handle becomes readable when there is news, for the event loop to wait on;
 * Take hands over what came, without waiting.
 */
class TFileWatch {
public:
    TFileWatch() = default;
    ~TFileWatch();
    TFileWatch(const TFileWatch &) = delete;
    TFileWatch &operator=(const TFileWatch &) = delete;

    /** Starts afresh, every watch and all news before dropped; false where the system has
     *  no watch to give. */
    bool Open();
    void Close() noexcept;
    /** What the event loop waits on; −1 while closed. */
    int Handle() const { return Descriptor; }

    /** Watches path, a file or a folder: the watch's number, or −1 where it cannot be. The
     *  same path watched again gives the same number. */
    int Add(const std::string &path);
    void Remove(int watch) noexcept;

    struct TEvent {
        int Watch = -1;
        /** The name in a watched folder that changed; empty for the path itself. */
        std::string Name;
        /** News was lost: look at everything. */
        bool Overflow = false;
    };
    /** Every event that has come, without waiting for more. */
    std::vector<TEvent> Take();

private:
    int Descriptor = -1;
};
