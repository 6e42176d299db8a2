#pragma once

#include <cstddef>
#include <cstdint>

// Helpers that are safe inside a signal handler: no allocation, no locks,
// only plain system calls.
namespace ZKSignalSafe {

// A fixed text buffer; text beyond its size is cut.
struct Text
{
    char data[4096] = {};
    size_t used = 0;

    void add(const char *text);
    void addUnsigned(unsigned long long value, int minDigits = 1);
    void addSigned(long long value);
    void addHex(uintptr_t value);
};

// Writes all bytes, retrying after interruptions; gives up on an error.
void writeAll(int fd, const char *data, size_t size);

// Calendar date and time of a second count since 1970 (no time zone applied).
struct CivilTime
{
    long long year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
CivilTime civilTime(long long secondsSinceEpoch);

// "yyyy-MM-ddThh:mm:ssZ" of the current time.
void addUtcNow(Text &out);

// The log's line form "[ddMMyy hh:mm:ss.zzz] message\n", in local time given
// by the offset from UTC measured beforehand.
void addLogLine(Text &out, const char *message, long utcOffsetSeconds);

// Deletes every regular, non-hidden file directly in the folder, then tries to
// remove the folder itself.
void emptyAndRemoveFolder(const char *folder);

} // namespace ZKSignalSafe
