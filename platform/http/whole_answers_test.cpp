// Whole answers: a file is made only for a head that has repeated with one body, it
// holds exactly that head and body, and it is never given for another head or body.
#include "platform/http/whole_answers.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace platform::http::detail {
namespace {

// A body in a sealed file, as a cached page's form is.
std::shared_ptr<const SealedBytes> Body(size_t n, char fill) {
  return SealedBytes::Make(std::string(n, fill));
}

Answer AnswerWith(const std::shared_ptr<const SealedBytes>& body, std::string head) {
  Answer a;
  a.head = std::move(head);
  a.shared = body;
  a.shared_body = body->view();
  a.file = body->fd();
  return a;
}

// Sends answer as a connection would, times times; the last time's whole file.
std::shared_ptr<const SealedBytes> FindTimes(const Answer& answer, unsigned times) {
  std::shared_ptr<const SealedBytes> whole;
  for (unsigned i = 0; i < times; ++i) whole = FindWholeAnswer(answer);
  return whole;
}

TEST(WholeAnswers, RepeatedHeadIsKeptWithItsBody) {
  auto body = Body(20000, 'a');
  Answer answer = AnswerWith(body, "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n");
  EXPECT_EQ(FindTimes(answer, kWholeAfter - 1), nullptr);
  auto whole = FindWholeAnswer(answer);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->view(), answer.head + std::string(body->view()));
  // The same file for the same head within its second, until the head changes.
  std::time_t second = std::time(nullptr);
  auto again = FindWholeAnswer(answer);
  if (std::time(nullptr) == second) EXPECT_EQ(again, whole);
  // A head of the same length that differs in one byte (another Date, say) is not it.
  Answer same_length = AnswerWith(body, "HTTP/1.1 200 OK\r\nContent-Length: 20001\r\n\r\n");
  EXPECT_EQ(FindWholeAnswer(same_length), nullptr);
  EXPECT_EQ(FindWholeAnswer(answer), nullptr);
  Answer other = AnswerWith(body, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(FindWholeAnswer(other), nullptr);
  auto renewed = FindTimes(other, kWholeAfter - 1);
  ASSERT_NE(renewed, nullptr);
  EXPECT_EQ(renewed->view(), other.head + std::string(body->view()));
}

TEST(WholeAnswers, HeadsThatNeverRepeatGetNone) {
  auto body = Body(20000, 'b');
  for (unsigned i = 0; i < 3 * kWholeAfter; ++i) {
    Answer answer =
        AnswerWith(body, "HTTP/1.1 200 OK\r\nSet-Cookie: n=" + std::to_string(i) + "\r\n\r\n");
    EXPECT_EQ(FindWholeAnswer(answer), nullptr) << i;
  }
}

TEST(WholeAnswers, OnlyBodiesInFilesUpToTheLimit) {
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  struct Case {
    const char* name;
    size_t size;
    bool whole;
  };
  const Case cases[] = {
      {"the shortest sealed body", kMinSealedSize, true},
      {"exactly the longest kept whole", kMaxWholeBody, true},
      {"one byte longer", kMaxWholeBody + 1, false},
  };
  for (const auto& c : cases) {
    auto body = Body(c.size, 'c');
    ASSERT_NE(body, nullptr) << c.name;
    auto whole = FindTimes(AnswerWith(body, head), kWholeAfter);
    EXPECT_EQ(whole != nullptr, c.whole) << c.name;
    if (whole) EXPECT_EQ(whole->size(), head.size() + c.size) << c.name;
  }
  // A body held in memory has no file to be kept with.
  Answer in_memory;
  in_memory.head = head;
  in_memory.body = std::string(20000, 'd');
  EXPECT_EQ(FindTimes(in_memory, kWholeAfter), nullptr);
}

TEST(WholeAnswers, AnotherBodyNeverGetsTheFile) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n";
  auto first = Body(20000, 'e');
  ASSERT_NE(FindTimes(AnswerWith(first, head), kWholeAfter), nullptr);
  // A new body of other bytes with the same head, even in a file of the same number
  // once the first is gone, starts afresh.
  const int fd = first->fd();
  first.reset();
  auto second = Body(20000, 'f');
  ASSERT_EQ(second->fd(), fd);
  Answer answer = AnswerWith(second, head);
  EXPECT_EQ(FindWholeAnswer(answer), nullptr);
  auto whole = FindTimes(answer, kWholeAfter - 1);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->view(), head + std::string(20000, 'f'));
}

TEST(WholeAnswers, ManyBodiesTakeTurnsInTheSlots) {
  std::vector<std::shared_ptr<const SealedBytes>> bodies;
  for (char fill = 'g'; fill < 'g' + 20; ++fill) bodies.push_back(Body(17000, fill));
  for (int round = 0; round < 2; ++round) {
    for (const auto& body : bodies) {
      auto whole = FindTimes(AnswerWith(body, "HTTP/1.1 200 OK\r\n\r\n"), kWholeAfter);
      ASSERT_NE(whole, nullptr);
      EXPECT_EQ(whole->view().substr(19), body->view());
    }
  }
}

}  // namespace
}  // namespace platform::http::detail
