-- Adds the change counter that keeps the page caches of several servers on one
-- database coherent. Safe to run more than once.
SET NAMES utf8mb4 COLLATE utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS site_state (
  id      TINYINT UNSIGNED NOT NULL,
  changes BIGINT UNSIGNED  NOT NULL DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
INSERT IGNORE INTO site_state (id, changes) VALUES (1, 0);
