#!/usr/bin/python3
"""Writes SQL for a blog of N published articles to standard output.

    bench/scale/generate.py N > data.sql

Articles have Russian texts of 4 to 9 KB made of paragraphs of real words, a publication
time an hour apart (the newest now), 1 to 3 of 50 tags each, and one tag ("Заметки") on
about a quarter of them. Rows go in as multi-row INSERTs of 500, so 100,000 articles load
in well under a minute. The output is the same for the same N.

The words of each text are counted here, and word_count becomes a plain column for the
load: the database's own count (regular expressions over every text) takes about 0.1 s an
article on a busy machine, hours for 100,000.
"""
import random
import re
import sys
from datetime import datetime, timedelta

WORDS = (
    "и в не на я быть он с что а по это она этот к но они мы как из у который то за свой весь "
    "год от так о для ты же все тот мочь вы человек такой его сказать только или ещё бы себя "
    "один как уже до время если сам когда другой вот говорить наш мой знать стать при чтобы "
    "дело жизнь кто первый очень два день её новый рука даже во со раз где там под можно ну "
    "какой после их работа без самый потом надо хотеть ли слово идти большой должен место "
    "иметь ничто сейчас тут лицо каждый друг нет теперь ни глаз тоже тогда видеть вопрос "
    "через да здесь дом да потому сторона какой-то думать сделать страна жить чем мир об "
    "последний случай голова более делать что-то смотреть ребёнок просто конечно сила "
    "российский конец перед несколько вид система всегда стол программа алгоритм данные "
    "сервер запрос страница кэш память процесс поток ошибка память индекс таблица база "
    "производительность задержка пропускная способность сеть соединение клиент ответ"
).split()
TAGS = [("Заметки", "zametki")] + [
    (name, url)
    for name, url in [
        ("Алгоритмы", "algoritmy"), ("Базы данных", "bazy-dannyh"), ("Сети", "seti"),
        ("Кэширование", "keshirovanie"), ("Линукс", "linuks"), ("Компиляторы", "kompilyatory"),
        ("Память", "pamyat"), ("Потоки", "potoki"), ("Тестирование", "testirovanie"),
        ("Отладка", "otladka"), ("Безопасность", "bezopasnost"), ("Шаблоны", "shablony"),
        ("Протоколы", "protokoly"), ("Файлы", "fajly"), ("Сжатие", "szhatie"),
        ("Поиск", "poisk"), ("Индексы", "indeksy"), ("Транзакции", "tranzakcii"),
        ("Очереди", "ocheredi"), ("Журналы", "zhurnaly"), ("Метрики", "metriki"),
        ("Профилирование", "profilirovanie"), ("Сборка", "sborka"), ("Пакеты", "pakety"),
        ("Контейнеры", "kontejnery"), ("Почта", "pochta"), ("Юникод", "yunikod"),
        ("Время", "vremya"), ("Шрифты", "shrifty"), ("Изображения", "izobrazheniya"),
        ("Браузеры", "brauzery"), ("Стили", "stili"), ("Скрипты", "skripty"),
        ("Доступность", "dostupnost"), ("Ядро", "yadro"), ("Драйверы", "drajvery"),
        ("Загрузка", "zagruzka"), ("Резервные копии", "rezervnye-kopii"),
        ("Мониторинг", "monitoring"), ("Развёртывание", "razvyortyvanie"),
        ("Конфигурация", "konfiguraciya"), ("Права", "prava"), ("Ключи", "klyuchi"),
        ("Сертификаты", "sertifikaty"), ("Прокси", "proksi"), ("Балансировка", "balansirovka"),
        ("Репликация", "replikaciya"), ("Миграции", "migracii"), ("Документация", "dokumentaciya"),
    ]
]
ROWS_PER_INSERT = 500


def sql_text(s):
    return "'" + s.replace("\\", "\\\\").replace("'", "\\'") + "'"


def sentence(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(6, 16))]
    return " ".join(words).capitalize() + "."


def article_text(rng):
    target = rng.randint(4096, 9216)
    parts, size = [], 0
    while size < target:
        p = "<p>" + " ".join(sentence(rng) for _ in range(rng.randint(3, 7))) + "</p>\n"
        parts.append(p)
        size += len(p.encode())
    return "".join(parts)


def main():
    n = int(sys.argv[1])
    rng = random.Random(n)
    out = sys.stdout
    out.write("SET NAMES utf8mb4;\n")
    out.write("ALTER TABLE article DROP COLUMN word_count, "
              "ADD COLUMN word_count INT UNSIGNED NOT NULL DEFAULT 0;\n")
    out.write("SET autocommit = 0;\n")
    out.write("INSERT INTO tag (id, tag, url) VALUES " + ", ".join(
        f"({i + 1}, {sql_text(name)}, {sql_text(url)})" for i, (name, url) in enumerate(TAGS)) + ";\n")
    newest = datetime(2026, 1, 1, 12, 0, 0)
    rows, links = [], []

    def flush():
        if rows:
            out.write("INSERT INTO article (id, url, publish_time, title, image, text, preview_text, "
                      "meta_keywords, meta_desc, is_active, word_count) VALUES " + ",\n".join(rows) + ";\n")
            rows.clear()
        if links:
            out.write("INSERT INTO article_tag (article_id, tag_id) VALUES " + ",".join(links) + ";\n")
            links.clear()

    for i in range(1, n + 1):
        when = (newest - timedelta(hours=n - i)).strftime("%Y-%m-%d %H:%M:%S")
        title = " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 7))).capitalize()
        preview = sentence(rng)[:250]
        image = f"'/img/demo-{i % 8 + 1}.svg'" if i % 3 == 0 else "NULL"
        text = article_text(rng)
        words = len(re.sub(r"<[^>]*>", " ", text).split())
        rows.append(f"({i}, 'statya-{i}', '{when}', {sql_text(title + ' ' + str(i))}, {image}, "
                    f"{sql_text(text)}, {sql_text(preview)}, 'статья, блог', "
                    f"{sql_text('Описание статьи ' + str(i))}, 1, {words})")
        tags = set(rng.sample(range(2, len(TAGS) + 1), rng.randint(1, 3)))
        if rng.random() < 0.24:
            tags.add(1)
        links.extend(f"({i},{t})" for t in sorted(tags))
        if len(rows) == ROWS_PER_INSERT:
            flush()
    flush()
    out.write("COMMIT;\n")


main()
