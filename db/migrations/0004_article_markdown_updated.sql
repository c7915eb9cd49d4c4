-- Adds the article's Markdown source beside its HTML text, and the time of its
-- last change. Safe to run more than once.
SET NAMES utf8mb4 COLLATE utf8mb4_general_ci;

ALTER TABLE article
  ADD COLUMN IF NOT EXISTS text_markdown MEDIUMTEXT NULL AFTER is_active,
  ADD COLUMN IF NOT EXISTS updated_time  DATETIME   NULL AFTER text_markdown;
