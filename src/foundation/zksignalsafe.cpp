/*
 * Formats text and writes and removes files using only stack buffers and direct system calls, with
 * no heap allocation. Text appends strings and decimal or hex numbers into a fixed buffer,
 * truncating silently and keeping a terminating zero; the time functions split the realtime clock
 * into calendar fields and append them to a Text, which writeAll can send to a descriptor.
 */
#include "zksignalsafe.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ZKSignalSafe {

void Text::add(const char *text)
{
    // Stops one byte before the end so the terminating zero always fits; the rest of the text is
    // dropped.
    while (*text && used + 1 < sizeof(data))
        data[used++] = *text++;
    data[used] = 0;
}

void Text::addUnsigned(unsigned long long value, int minDigits)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value && count < 24);
    // Pads with leading zeros: 7 with minDigits 2 is collected as 7,0 and written as 07.
    while (count < minDigits && count < 24)
        digits[count++] = '0';
    while (count > 0 && used + 1 < sizeof(data))
        data[used++] = digits[--count];
    data[used] = 0;
}

void Text::addSigned(long long value)
{
    if (value < 0) {
        add("-");
        // Negating the smallest long long would overflow, so -(value + 1) is taken and 1 added as
        // unsigned: -5 gives 4, then 5.
        addUnsigned(static_cast<unsigned long long>(-(value + 1)) + 1);
    } else {
        addUnsigned(static_cast<unsigned long long>(value));
    }
}

void Text::addHex(uintptr_t value)
{
    static const char hex[] = "0123456789abcdef";
    char digits[2 * sizeof(uintptr_t)];
    int count = 0;
    // No leading zeros; 0 still yields one digit, written as 0x0.
    do {
        digits[count++] = hex[value & 0xf];
        value >>= 4;
    } while (value && count < int(sizeof(digits)));
    add("0x");
    while (count > 0 && used + 1 < sizeof(data))
        data[used++] = digits[--count];
    data[used] = 0;
}

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // Partial writes advance through the data; an interrupted write is retried, any other
            // error ends silently.
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

CivilTime civilTime(long long secondsSinceEpoch)
{
    // Division truncates toward zero, so a negative rest moves to the previous day: -1 becomes day
    // -1 at 86399 seconds, 23:59:59.
    long long days = secondsSinceEpoch / 86400;
    long long rest = secondsSinceEpoch % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from a day count, proleptic Gregorian calendar.
    days += 719468;
    // Traced for 0 seconds: days 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306,
    // monthIndex 10, giving day 1, month 1, year 369 + 1600 + 1 = 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // monthIndex 0 is March; 10 and 11 are January and February, which is why those months add one
    // to the year.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    CivilTime t;
    t.day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    t.month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    t.year = yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0);
    t.hour = int(rest / 3600);
    t.minute = int(rest / 60 % 60);
    t.second = int(rest % 60);
    return t;
}

void addUtcNow(Text &out)
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const CivilTime t = civilTime(static_cast<long long>(now.tv_sec));
    out.addSigned(t.year);
    out.add("-");
    out.addUnsigned(unsigned(t.month), 2);
    out.add("-");
    out.addUnsigned(unsigned(t.day), 2);
    out.add("T");
    out.addUnsigned(unsigned(t.hour), 2);
    out.add(":");
    out.addUnsigned(unsigned(t.minute), 2);
    out.add(":");
    out.addUnsigned(unsigned(t.second), 2);
    out.add("Z");
}

void addLogLine(Text &out, const char *message, long utcOffsetSeconds)
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The offset is added before splitting so the fields show local time; day, month and two-digit
    // year run together, then the time with truncated milliseconds.
    const CivilTime t = civilTime(static_cast<long long>(now.tv_sec) + utcOffsetSeconds);
    out.add("[");
    out.addUnsigned(unsigned(t.day), 2);
    out.addUnsigned(unsigned(t.month), 2);
    out.addUnsigned(static_cast<unsigned long long>(t.year % 100), 2);
    out.add(" ");
    out.addUnsigned(unsigned(t.hour), 2);
    out.add(":");
    out.addUnsigned(unsigned(t.minute), 2);
    out.add(":");
    out.addUnsigned(unsigned(t.second), 2);
    out.add(".");
    out.addUnsigned(static_cast<unsigned long long>(now.tv_nsec / 1000000), 3);
    out.add("] ");
    out.add(message);
    out.add("\n");
}

namespace {

struct LinuxDirent64
{
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    // Must match the kernel's 64-bit directory record; d_reclen, padding included, is the step to
    // the next record.
    char d_name[];
};

} // namespace

void emptyAndRemoveFolder(const char *folder)
{
    if (!folder || !*folder)
        return;
    const int dirFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    alignas(8) char buffer[8192];
    for (;;) {
        // Raw records from the system call; 0 marks the end and a negative count an error, both
        // ending the loop.
        const long count = ::syscall(SYS_getdents64, dirFd, buffer, sizeof(buffer));
        if (count <= 0)
            break;
        for (long offset = 0; offset < count;) {
            const auto *entry = reinterpret_cast<const LinuxDirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            if (entry->d_name[0] == '.')
                continue; // ".", ".." and hidden files stay
            struct stat info = {};
            // With flags 0 fstatat follows links, so a link to a regular file is unlinked too;
            // subfolders stay, and rmdir then succeeds only on an empty folder.
            if (::fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode))
                ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
    ::close(dirFd);
    ::rmdir(folder);
}

} // namespace ZKSignalSafe
