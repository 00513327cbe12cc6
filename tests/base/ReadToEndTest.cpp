/*
 * These tests check that ReadToEnd reads a descriptor into a string whatever size that string
 * starts at, and that it returns Done, TooLarge or Failed. Each case writes a patterned file and
 * rewinds its descriptor. It then reads into a buffer sized as a caller might have sized it.
 */
#include "base/ReadToEnd.h"

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

// The whole file is read whatever size the buffer starts with (the file grew
// or shrank since its size was taken), and the limit holds to the byte.
TEST(ReadToEnd, ReadsToTheEndAndHoldsTheLimit) {
    constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
    struct Case {
        const char* name;
        std::size_t fileSize;
        std::size_t bufferSize; // as the caller sized it
        std::size_t limit;
        lirabo::ReadEnd end;
    };
    // With a limit of 70000, a file of 70000 bytes is Done and one of 70001 is TooLarge.
    const Case cases[] = {
        {"empty", 0, 0, kUnlimited, lirabo::ReadEnd::Done},
        {"sized right", 200000, 200000, kUnlimited, lirabo::ReadEnd::Done},
        {"grew since", 200000, 10, kUnlimited, lirabo::ReadEnd::Done},
        {"shrank since", 10, 200000, kUnlimited, lirabo::ReadEnd::Done},
        {"just the limit", 70000, 0, 70000, lirabo::ReadEnd::Done},
        {"one byte over", 70001, 0, 70000, lirabo::ReadEnd::TooLarge},
        {"over, sized to the limit", 80000, 70000, 70000, lirabo::ReadEnd::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content(c.fileSize, '\0');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 7 + i / 256);
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
        ASSERT_EQ(std::fflush(file), 0);
        // The fwrite left the offset at the end; rewinding the descriptor makes the read start at
        // byte 0.
        ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);

        // The buffer is filled with 'x', so leftover or missing bytes show in the comparison.
        // Contents after TooLarge are not checked.
        std::string bytes(c.bufferSize, 'x');
        EXPECT_EQ(lirabo::ReadToEnd(fileno(file), bytes, c.limit), c.end);
        if (c.end == lirabo::ReadEnd::Done) {
            EXPECT_EQ(bytes, content);
        }
        std::fclose(file);
    }
}

TEST(ReadToEnd, AFailedReadIsReported) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string bytes;
    // A pipe's write end cannot be read from, so the read itself fails.
    EXPECT_EQ(lirabo::ReadToEnd(fds[1], bytes), lirabo::ReadEnd::Failed) << "a write end";
    EXPECT_EQ(errno, EBADF);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
