-- Adds the search index. Safe to run more than once; then fill it for the
-- stored articles with `korvanta -reindex` (run from cmd/app).
SET NAMES utf8mb4 COLLATE utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS article_search (
  article_id   BIGINT     NOT NULL,
  is_active    TINYINT(1) NOT NULL,
  publish_time DATETIME   NOT NULL,
  body         MEDIUMTEXT NOT NULL,
  terms        MEDIUMTEXT NOT NULL,
  PRIMARY KEY (article_id),
  FULLTEXT KEY article_search_terms (terms)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
