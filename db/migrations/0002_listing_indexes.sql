-- The copy of each article's state and time on its tag links that lets a tag's
-- page read its slice from an index. Safe to run more than once. (It once added
-- the indexes article_title and article_sitemap too, which 0007 drops: their
-- reads have other homes now.)
SET NAMES utf8mb4 COLLATE utf8mb4_general_ci;

ALTER TABLE article_tag
  ADD COLUMN IF NOT EXISTS is_active TINYINT(1) NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS publish_time DATETIME NULL,
  ADD KEY IF NOT EXISTS article_tag_listing (tag_id, is_active, publish_time, article_id);

CREATE TRIGGER IF NOT EXISTS article_tag_copy BEFORE INSERT ON article_tag FOR EACH ROW
  SET NEW.is_active = COALESCE((SELECT a.is_active FROM article a WHERE a.id = NEW.article_id), 0),
      NEW.publish_time = (SELECT a.publish_time FROM article a WHERE a.id = NEW.article_id);
CREATE TRIGGER IF NOT EXISTS article_copy_update AFTER UPDATE ON article FOR EACH ROW
  UPDATE article_tag SET is_active = NEW.is_active, publish_time = NEW.publish_time
  WHERE article_id = NEW.id;
CREATE TRIGGER IF NOT EXISTS article_copy_delete AFTER DELETE ON article FOR EACH ROW
  UPDATE article_tag SET is_active = 0 WHERE article_id = OLD.id;

UPDATE article_tag at LEFT JOIN article a ON a.id = at.article_id
  SET at.is_active = COALESCE(a.is_active, 0), at.publish_time = a.publish_time;
