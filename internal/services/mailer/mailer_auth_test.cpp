/*
 * Checks the LOGIN exchange without a network, by calling Start and Next directly. One table pairs
 * host and TLS state with whether the exchange may begin; the other pairs challenges with the
 * expected answer or error text. The last part covers the end of the exchange, where the server
 * expects no further answer.
 */
#include "internal/services/mailer/mailer_auth.h"

#include <gtest/gtest.h>

namespace services::mailer {
namespace {

TEST(MailerAuth, StartOnlyUnderTlsOrOnTheLocalHost) {
  struct Case {
    std::string host;
    bool tls, allowed;
  } cases[] = {
      {"localhost", false, true},
      {"127.0.0.1", false, true},
      {"127.200.3.4", false, true},
      {"::1", false, true},
      {"::ffff:127.0.0.1", false, true},
      {"mail.example.test", true, true},
      {"203.0.113.7", true, true},
      {"mail.example.test", false, false},
      {"localhost.example.test", false, false},
      {"128.0.0.1", false, false},
      {"10.0.0.1", false, false},
      {"::2", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    auto auth = GetMailerAuth("user@example.test", "secret");
    auto r = auth->Start({c.host, c.tls, {"LOGIN", "PLAIN"}});
    EXPECT_EQ(r.ok(), c.allowed) << c.host << " tls=" << c.tls;
    if (r.ok()) {
      EXPECT_EQ(r->first, "LOGIN");
      EXPECT_FALSE(r->second.has_value());
    } else {
      // The refusal names the server, but the password must not show up in a text that may be
      // logged or displayed.
      EXPECT_EQ(r.error().text().find("secret"), std::string::npos);
    }
  }
}

TEST(MailerAuth, NextAnswersChallenges) {
  // A row has either an answer or an error text. The errors hold the challenge trimmed, in lower
  // case and without one final colon; the Cyrillic row shows that the lower-casing goes beyond
  // ASCII.
  struct Case {
    std::string challenge;
    std::optional<std::string> answer;
    std::string error;
  } cases[] = {
      {"Username:", "user@example.test", ""},
      {"Password:", "secret", ""},
      {"  PASSWORD:  ", "secret", ""},
      {"\tusername\r\n", "user@example.test", ""},
      {"Password", "secret", ""},
      {"User Name:", std::nullopt, "unexpected server challenge: user name"},
      {"Password::", std::nullopt, "unexpected server challenge: password:"},
      {"ПАРОЛЬ:", std::nullopt, "unexpected server challenge: пароль"},
      {"", std::nullopt, "unexpected server challenge: "},
  };
  // One object can serve all the rows, in whatever order, because Next keeps no state between
  // calls.
  auto auth = GetMailerAuth("user@example.test", "secret");
  for (const auto& c : cases) {
    auto r = auth->Next(c.challenge, true);
    if (c.answer) {
      ASSERT_TRUE(r.ok()) << c.challenge << ": " << r.error().text();
      EXPECT_EQ(*r, c.answer) << c.challenge;
    } else {
      ASSERT_FALSE(r.ok()) << c.challenge;
      EXPECT_EQ(r.error().text(), c.error);
    }
  }
  // Once the server has accepted, nothing more is said, whatever its text.
  for (std::string_view text : {"", "Password:", "2.7.0 Authentication successful"}) {
    // With more false, even "Password:" must not draw out the password.
    auto r = auth->Next(text, false);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->has_value());
  }
}

}  // namespace
}  // namespace services::mailer
