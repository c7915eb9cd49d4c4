/*
 * Checks Value's truthiness, member lookup and sharing between copies. Point exists only for these
 * tests: the Schema specialization lists its fields, which lets Value::Record wrap it and Get
 * reach its members by name.
 */
#include "platform/value/value.h"

#include <gtest/gtest.h>

namespace {

struct Point {
  int64_t X = 0;
  std::string Name;
  std::map<int64_t, bool> Marks;
};

}  // namespace

template <>
struct platform::record::Schema<Point> {
  static constexpr std::string_view kName = "Point";
  static std::span<const Field<Point>> Fields() {
    // Static storage, because the returned span only points at the array and is used after the
    // call ends.
    static const Field<Point> f[] = {
        {"X", "", "", &Point::X},
        {"Name", "name", "", &Point::Name},
        {"Marks", "", "", &Point::Marks},
    };
    return f;
  }
};

namespace platform::value {
namespace {

TEST(Value, Truthiness) {
  struct Case {
    Value v;
    bool want;
  } cases[] = {
      {Value(), false},
      {Value(false), false},
      {Value(0), false},
      {Value(""), false},
      {Value(List{}), false},
      {Value(Map{}), false},
      {Value(true), true},
      {Value(-1), true},
      {Value("a"), true},
      {Value(List{1}), true},
      {Value::Record(Point{}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.Truthy(), c.want);
}

TEST(Value, RecordFieldsByOwnName) {
  Value p = Value::Record(Point{7, "seven", {{3, true}}});
  EXPECT_EQ(p.record_type().name, "Point");
  EXPECT_EQ(p.Get("X").as_int(), 7);
  EXPECT_EQ(p.Get("Name").text(), "seven");
  // The int64_t key 3 is looked up by its text form.
  EXPECT_TRUE(p.Get("Marks").Get("3").as_bool());
  // The entry's second string, "name", is not a name Get accepts.
  EXPECT_TRUE(p.Get("name").is_nil());
}

TEST(Value, MapMissingKeyIsNothing) {
  Value m(Map{{"a", Value(1)}});
  EXPECT_EQ(m.Get("a").as_int(), 1);
  EXPECT_TRUE(m.Get("b").is_nil());
  EXPECT_TRUE(Value(1).Get("a").is_nil());
}

TEST(Value, CopiesShareOwnedData) {
  Value a("text");
  Value b = a;
  // Compares addresses, since equal text would also pass for a deep copy.
  EXPECT_EQ(a.text().data(), b.text().data());
}

}  // namespace
}  // namespace platform::value
