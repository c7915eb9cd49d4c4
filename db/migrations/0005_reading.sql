-- Words of each article's visible text (tags and character references read as
-- blanks), kept by the database itself: the reading time of every card and
-- article page comes from it without reading the text.
ALTER TABLE article ADD COLUMN IF NOT EXISTS word_count INT UNSIGNED AS (
  CHAR_LENGTH(REGEXP_REPLACE(REGEXP_REPLACE(text, '<[^>]*>|&[#a-zA-Z0-9]+;', ' '), '[^[:space:]]+', 'w')) -
  CHAR_LENGTH(REGEXP_REPLACE(REGEXP_REPLACE(text, '<[^>]*>|&[#a-zA-Z0-9]+;', ' '), '[^[:space:]]+', ''))
) PERSISTENT;
