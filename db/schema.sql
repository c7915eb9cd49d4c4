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
  PRIMARY KEY (id),
  UNIQUE KEY article_url (url),
  KEY article_active_time (is_active, publish_time),
  KEY article_time (publish_time)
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
CREATE TABLE IF NOT EXISTS article_tag (
  article_id BIGINT NOT NULL,
  tag_id     BIGINT NOT NULL,
  KEY article_tag_article (article_id, tag_id),
  KEY article_tag_tag (tag_id, article_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- One row: a counter that every committed change in the administration area
-- bumps. Each running server reads it once a second and empties its page
-- cache when it moved, so several servers on one database show the same pages.
CREATE TABLE IF NOT EXISTS site_state (
  id      TINYINT UNSIGNED NOT NULL,
  changes BIGINT UNSIGNED  NOT NULL DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
INSERT IGNORE INTO site_state (id, changes) VALUES (1, 0);
