-- Reads that stay small however many articles there are: the sitemap's files by
-- ranges of ids (article_addresses), the administration's filter by words of the
-- title (article_summary, a narrow copy with a full-text index) and the archive's
-- months (article_month, counts kept as articles change). The indexes the sitemap
-- and the title filter used before go. Safe to run more than once: the copies are
-- filled again from the articles.
SET NAMES utf8mb4 COLLATE utf8mb4_general_ci;

ALTER TABLE article
  ADD KEY IF NOT EXISTS article_addresses (is_active, id, publish_time, updated_time, url),
  DROP KEY IF EXISTS article_sitemap,
  DROP KEY IF EXISTS article_title;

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

-- The copies, from the articles as they are; in one transaction, so that a change
-- made meanwhile waits and then counts on top of them.
START TRANSACTION;
DELETE FROM article_summary WHERE id NOT IN (SELECT id FROM article);
INSERT INTO article_summary (id, url, publish_time, title, is_active)
  SELECT id, url, publish_time, title, is_active FROM article
  ON DUPLICATE KEY UPDATE url = VALUES(url), publish_time = VALUES(publish_time),
    title = VALUES(title), is_active = VALUES(is_active);
DELETE FROM article_month;
INSERT INTO article_month (year, month, active)
  SELECT YEAR(publish_time), MONTH(publish_time), SUM(is_active = 1) FROM article
  GROUP BY YEAR(publish_time), MONTH(publish_time);
COMMIT;
