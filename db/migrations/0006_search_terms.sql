-- Counts of the search index's words, by which a search picks its plan, and the
-- index of published entries by time, which a search of a common word reads
-- newest first. Safe to run more than once; then run `korvanta -reindex`
-- (cmd/app), which fills the counts.
SET NAMES utf8mb4 COLLATE utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS search_term (
  term     VARCHAR(84) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  articles INT         NOT NULL,
  PRIMARY KEY (term)
) ENGINE=InnoDB;

ALTER TABLE article_search ADD KEY IF NOT EXISTS article_search_listing (is_active, publish_time);

-- An index written before the counts existed has no row '' (the count of active
-- articles, written with every entry since): it is emptied, so that
-- `korvanta -reindex` (which scripts/run.sh runs when articles lack their entry)
-- writes it again with its counts.
DELETE FROM article_search WHERE NOT EXISTS (SELECT 1 FROM search_term WHERE term = '');
