-- The blog's tables. The server never creates or alters them.
SET NAMES utf8mb4 COLLATE utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS article (
  id            BIGINT       NOT NULL AUTO_INCREMENT,
  url           VARCHAR(255) NOT NULL,
  publish_time  DATETIME     NOT NULL,
  title         VARCHAR(255) NOT NULL,
  image         VARCHAR(255) NULL,
  text          MEDIUMTEXT   NOT NULL,
  preview_text  VARCHAR(255) NULL,
  meta_keywords VARCHAR(255) NULL,
  meta_desc     VARCHAR(255) NULL,
  is_active     TINYINT(1)   NOT NULL DEFAULT 0,
  -- The text as its author wrote it in Markdown; NULL for an article written in
  -- HTML. `text` always holds the HTML that pages print.
  text_markdown MEDIUMTEXT   NULL,
  -- When the article was last changed; NULL until its first change.
  updated_time  DATETIME     NULL,
  -- Words of the visible text (tags and character references read as blanks).
  word_count    INT UNSIGNED AS (
    CHAR_LENGTH(REGEXP_REPLACE(REGEXP_REPLACE(text, '<[^>]*>|&[#a-zA-Z0-9]+;', ' '), '[^[:space:]]+', 'w')) -
    CHAR_LENGTH(REGEXP_REPLACE(REGEXP_REPLACE(text, '<[^>]*>|&[#a-zA-Z0-9]+;', ' '), '[^[:space:]]+', ''))
  ) PERSISTENT,
  PRIMARY KEY (id),
  UNIQUE KEY article_url (url),
  KEY article_active_time (is_active, publish_time),
  KEY article_time (publish_time),
  -- What the sitemap prints, in id order: a file of the sitemap is one range of ids.
  KEY article_addresses (is_active, id, publish_time, updated_time, url)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS tag (
  id  BIGINT       NOT NULL AUTO_INCREMENT,
  tag VARCHAR(255) NOT NULL,
  url VARCHAR(255) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY tag_url (url)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- No foreign keys: deleting a tag leaves its links, and no unique key on the
-- pair: a link stored twice is read twice.
--
-- Each link carries a copy of its article's is_active and publish_time, kept by
-- the triggers below, so that a tag's page finds its newest published articles
-- in the index article_tag_listing alone, however many articles the tag has.
CREATE TABLE IF NOT EXISTS article_tag (
  article_id   BIGINT     NOT NULL,
  tag_id       BIGINT     NOT NULL,
  is_active    TINYINT(1) NOT NULL DEFAULT 0,
  publish_time DATETIME   NULL,
  KEY article_tag_article (article_id, tag_id),
  KEY article_tag_tag (tag_id, article_id),
  KEY article_tag_listing (tag_id, is_active, publish_time, article_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TRIGGER IF NOT EXISTS article_tag_copy BEFORE INSERT ON article_tag FOR EACH ROW
  SET NEW.is_active = COALESCE((SELECT a.is_active FROM article a WHERE a.id = NEW.article_id), 0),
      NEW.publish_time = (SELECT a.publish_time FROM article a WHERE a.id = NEW.article_id);
CREATE TRIGGER IF NOT EXISTS article_copy_update AFTER UPDATE ON article FOR EACH ROW
  UPDATE article_tag SET is_active = NEW.is_active, publish_time = NEW.publish_time
  WHERE article_id = NEW.id;
CREATE TRIGGER IF NOT EXISTS article_copy_delete AFTER DELETE ON article FOR EACH ROW
  UPDATE article_tag SET is_active = 0 WHERE article_id = OLD.id;

-- One row: a counter that every committed change in the administration area
-- bumps. Each running server reads it once a second and empties its page
-- cache when it moved, so several servers on one database show the same pages.
CREATE TABLE IF NOT EXISTS site_state (
  id      TINYINT UNSIGNED NOT NULL,
  changes BIGINT UNSIGNED  NOT NULL DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
INSERT IGNORE INTO site_state (id, changes) VALUES (1, 0);

-- The search index: one row per article with the text a reader sees (for the
-- snippets of results) and the index terms of its title and text (the words'
-- stems, spelled so that MariaDB's default full-text settings index every one).
-- is_active and publish_time repeat the article's, so that a search tells the
-- published matches without reading a row of article for each. Written in the
-- transaction of every article change; `korvanta -reindex` fills it for
-- articles stored before it existed. terms starts and ends with a blank, so that
-- a term is found in it as " term ".
CREATE TABLE IF NOT EXISTS article_search (
  article_id   BIGINT     NOT NULL,
  is_active    TINYINT(1) NOT NULL,
  publish_time DATETIME   NOT NULL,
  body         MEDIUMTEXT NOT NULL,
  terms        MEDIUMTEXT NOT NULL,
  PRIMARY KEY (article_id),
  KEY article_search_listing (is_active, publish_time),
  FULLTEXT KEY article_search_terms (terms)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- How many active articles (drafts left out, scheduled ones counted) hold each
-- word term of the search index, and under the term '' how many active articles
-- there are: kept in the transaction of every change of article_search. A search
-- plans by them (a rare word leads the full-text index, a common one is tested on
-- the newest articles) and takes the total of a one-word search from them.
CREATE TABLE IF NOT EXISTS search_term (
  term     VARCHAR(84) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  articles INT         NOT NULL,
  PRIMARY KEY (term)
) ENGINE=InnoDB;
-- The administration's list: each article's URL, time, title and state, kept by
-- the triggers below, with its time and a full-text index of its title. A filter by
-- words of the title reads this narrow table alone, never the articles' rows with
-- their texts: newest first while the words are common, through the full-text
-- index when they are not.
CREATE TABLE IF NOT EXISTS article_summary (
  id           BIGINT       NOT NULL,
  url          VARCHAR(255) NOT NULL,
  publish_time DATETIME     NOT NULL,
  title        VARCHAR(255) NOT NULL,
  is_active    TINYINT(1)   NOT NULL,
  PRIMARY KEY (id),
  KEY article_summary_time (publish_time),
  FULLTEXT KEY article_summary_title (title)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TRIGGER IF NOT EXISTS article_summary_insert AFTER INSERT ON article FOR EACH ROW
  INSERT INTO article_summary (id, url, publish_time, title, is_active)
  VALUES (NEW.id, NEW.url, NEW.publish_time, NEW.title, NEW.is_active)
  ON DUPLICATE KEY UPDATE url = VALUES(url), publish_time = VALUES(publish_time),
    title = VALUES(title), is_active = VALUES(is_active);
CREATE TRIGGER IF NOT EXISTS article_summary_update AFTER UPDATE ON article FOR EACH ROW
  INSERT INTO article_summary (id, url, publish_time, title, is_active)
  VALUES (NEW.id, NEW.url, NEW.publish_time, NEW.title, NEW.is_active)
  ON DUPLICATE KEY UPDATE url = VALUES(url), publish_time = VALUES(publish_time),
    title = VALUES(title), is_active = VALUES(is_active);
CREATE TRIGGER IF NOT EXISTS article_summary_delete AFTER DELETE ON article FOR EACH ROW
  DELETE FROM article_summary WHERE id = OLD.id;

-- How many active articles each month of publication time holds, kept by the
-- triggers below, so that the archive's months are read without counting the
-- articles. A month whose articles are all gone stays with 0.
CREATE TABLE IF NOT EXISTS article_month (
  year   SMALLINT UNSIGNED NOT NULL,
  month  TINYINT UNSIGNED  NOT NULL,
  active INT               NOT NULL,
  PRIMARY KEY (year, month)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TRIGGER IF NOT EXISTS article_month_insert AFTER INSERT ON article FOR EACH ROW
  INSERT INTO article_month (year, month, active)
  VALUES (YEAR(NEW.publish_time), MONTH(NEW.publish_time), NEW.is_active = 1)
  ON DUPLICATE KEY UPDATE active = active + VALUES(active);
CREATE TRIGGER IF NOT EXISTS article_month_update AFTER UPDATE ON article FOR EACH ROW
  INSERT INTO article_month (year, month, active)
  VALUES (YEAR(OLD.publish_time), MONTH(OLD.publish_time), -(OLD.is_active = 1)),
         (YEAR(NEW.publish_time), MONTH(NEW.publish_time), NEW.is_active = 1)
  ON DUPLICATE KEY UPDATE active = active + VALUES(active);
CREATE TRIGGER IF NOT EXISTS article_month_delete AFTER DELETE ON article FOR EACH ROW
  INSERT INTO article_month (year, month, active)
  VALUES (YEAR(OLD.publish_time), MONTH(OLD.publish_time), -(OLD.is_active = 1))
  ON DUPLICATE KEY UPDATE active = active + VALUES(active);
