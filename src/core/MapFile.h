#pragma once

#include "Files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

/* The file under the readers of the map formats, and the error they all raise. */

/** The error every reader and loader raises; its message is what the user is shown. */
class EMapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/**
 * An open map file, read-only, closed by its destructor on every path. Reads go through
 * a large buffer so that a record costs a copy, not a system call.
 */
class TMapFile {
public:
    /** Opens a regular file; anything else, or a failure, raises "Error opening file: " + path. */
    explicit TMapFile(const std::string &path);
    TMapFile(const TMapFile &) = delete;
    TMapFile &operator=(const TMapFile &) = delete;

    /** Size of the file when it was opened. */
    std::uint64_t Size() const { return FileSize; }

    /** Bytes from the current position to the end, as the size seen at opening says. */
    std::uint64_t Remaining() const { return FileSize > Consumed ? FileSize - Consumed : 0; }

    /**
     * Copies the next n bytes into dst and returns true, or returns false when the file
     * ends first or a read fails; dst may then hold part of them.
     */
    bool Read(void *dst, std::size_t n);

    /**
     * The next n bytes where they already lie whole in the buffer, consumed; nullptr (and
     * nothing consumed) otherwise, when Read must fetch them. Saves a copy for a record.
     */
    const std::uint8_t *Take(std::size_t n)
    {
        if (BufferEnd - BufferBegin < n)
            return nullptr;
        const std::uint8_t *at = Buffer.get() + BufferBegin;
        BufferBegin += n;
        Consumed += n;
        return at;
    }

private:
    bool Fill();
    /* Up to n bytes; 0 at the end or where reading failed. */
    std::size_t ReadSome(std::uint8_t *dst, std::size_t n);

    TReadHandle File;
    std::uint64_t FileSize = 0;
    std::uint64_t Consumed = 0;
    std::unique_ptr<std::uint8_t[]> Buffer;
    std::size_t BufferCapacity = 0;
    std::size_t BufferBegin = 0;
    std::size_t BufferEnd = 0;
    bool Failed = false;
};
