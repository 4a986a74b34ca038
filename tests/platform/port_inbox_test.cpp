// A batched reader's inbox over a real socket, its far end written a byte at
// a time by another thread: every byte reaches the GUI thread once and in
// order, in a few turns rather than one a byte (however long each turn
// takes), and the far end's close
// comes after the last of them.
#include "platform/comm/port_inbox.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace platform;

TEST(PortInboxBatched, AByteAtATimeComesWholeInOrderInFewTurnsAndTheCloseLast) {
    test::EnsureApp();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    std::string sent;
    for (int k = 0; sent.size() < 100000; ++k) sent += std::to_string(k) + ",";

    std::string got;
    int turns = 0;
    std::string lost;
    size_t got_at_loss = 0;
    PortInbox inbox(
        [&] {
            ++turns;
            for (const ReceivedChunk& c : inbox.Take()) got += c.Bytes;
            // The owner works on what it took for a while, as a parser
            // would, and more bytes come meanwhile.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
            while (std::chrono::steady_clock::now() < until) {
            }
        },
        [&](const std::string& cause) {
            lost = cause;
            got_at_loss = got.size();
        });
    const auto start = std::chrono::steady_clock::now();
    inbox.Start(fds[0], PortReader::Chunks::Batched);
    std::thread writer([&] {
        for (char ch : sent)
            if (::write(fds[1], &ch, 1) != 1) return;
        ::close(fds[1]);
    });
    const bool ended = test::WaitFor([&] { return !lost.empty(); }, 60000);
    const double elapsed_us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    writer.join();
    inbox.Stop();
    ::close(fds[0]);

    ASSERT_TRUE(ended) << got.size() << " of " << sent.size() << " bytes, no close";
    EXPECT_EQ(got, sent) << "every byte once, in order";
    EXPECT_EQ(got_at_loss, sent.size()) << "the close comes after the bytes before it";
    EXPECT_EQ(lost, "the device hung up");
    // Wake-ups are at least a gap apart while bytes keep coming; a backlog
    // goes in shares; one more for the close.
    EXPECT_LE(turns, static_cast<int>(elapsed_us / PortReader::kBatchGapUs + sent.size() / PortInbox::kShareBytes) + 2)
        << "in " << elapsed_us / 1000 << " ms";
}

// A writer that sends a byte at a time, stops for a while, sends more and
// then stops without closing: everything it sent reaches the GUI thread
// while the line stays open (nothing waits for more bytes or a close to be
// told), in order; the close, once it comes, comes last.
TEST(PortInboxBatched, WhatABytewiseWriterSentIsAllTakenWhileItsLineStaysOpen) {
    test::EnsureApp();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    std::string first, second;
    for (int k = 0; first.size() < 20000; ++k) first += std::to_string(k) + ";";
    for (int k = 0; second.size() < 3000; ++k) second += std::to_string(k) + ",";

    std::string got, lost;
    size_t got_at_loss = 0;
    PortInbox inbox(
        [&] {
            for (const ReceivedChunk& c : inbox.Take()) got += c.Bytes;
        },
        [&](const std::string& cause) {
            lost = cause;
            got_at_loss = got.size();
        });
    inbox.Start(fds[0], PortReader::Chunks::Batched);
    auto bytewise = [&](const std::string& bytes) {
        std::thread writer([&] {
            for (char ch : bytes)
                if (::write(fds[1], &ch, 1) != 1) return;
        });
        writer.join();
    };
    bytewise(first);
    ASSERT_TRUE(test::WaitFor([&] { return got.size() >= first.size(); }, 30000))
        << got.size() << " of " << first.size() << " bytes while the line is open";
    bytewise(second);
    ASSERT_TRUE(test::WaitFor([&] { return got.size() >= first.size() + second.size(); }, 30000))
        << got.size() - first.size() << " of " << second.size() << " bytes after the pause";
    EXPECT_EQ(got, first + second) << "every byte once, in order";
    EXPECT_EQ(lost, "") << "the line is still open";

    ::close(fds[1]);
    ASSERT_TRUE(test::WaitFor([&] { return !lost.empty(); }, 30000)) << "the close is not told";
    EXPECT_EQ(got_at_loss, first.size() + second.size());
    EXPECT_EQ(lost, "the device hung up");
    inbox.Stop();
    ::close(fds[0]);
}
