// Reading every row of a query into a vector.
#pragma once

#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/sql/rows.h"

namespace platform::sql {

// The rows of a query, one element each, in the order the query returns them:
//
//   return CollectRows<Tag>(db->Query(ctx, "SELECT id, url, tag FROM tag"),
//                           [](Rows& r, Tag& t) { return r.Scan({&t.ID, &t.URL, &t.Tag}); });
//
// `scan(Rows&, T&)` fills a value-initialised T from the current row and
// returns a Status. No rows give an empty vector. The error is the query's own
// when `rows` holds one, else the first failed scan (later rows are not read),
// else the cursor's (Rows::Err()); nothing is returned in part. Whichever way
// it returns, the cursor is closed and its connection given back.
template <class T, class ScanFn>
Result<std::vector<T>> CollectRows(Result<Rows> rows, ScanFn scan) {
  if (!rows.ok()) return rows.error();
  std::vector<T> list;
  while (rows->Next()) {
    T item{};
    PLATFORM_TRY(scan(*rows, item));
    list.push_back(std::move(item));
  }
  PLATFORM_TRY(rows->Err());
  rows->Close();
  return list;
}

}  // namespace platform::sql
