#!/usr/bin/python3
"""Writes SQL for N generated blog articles in Russian: titles, HTML paragraphs
of sentences drawn from a vocabulary of real word forms (a few very common
words, a long tail of rarer ones, as in real text), tags and their links.

    generate.py N [SEED] > data.sql

One in ten articles is a draft. The words the benchmark searches for appear at
known rates: "шаблон" in its forms in about 2% of the articles, "сериализация" in
0.3%, "код" in most.
"""
import random
import sys

COMMON = """и в не на с что как это по к но из у за от о же для так все его она
мы они быть был была были есть можно нужно если когда где уже ещё очень только
там тут здесь потом сейчас всегда иногда часто редко""".split()

WORDS = """код кода коду кодом программа программы программе программой сервер
сервера серверу сервером база базы базе базой данные данных данным данными
запрос запроса запросы запросов ответ ответа ответы функция функции функцией
функций класс класса классы классов метод метода методы методов объект объекта
объекты объектов строка строки строку строкой число числа чисел массив массива
массивы список списка списки файл файла файлы файлов папка папки проект проекта
проекты проектов задача задачи задачу задач решение решения решений ошибка ошибки
ошибку ошибок тест теста тесты тестов проверка проверки сборка сборки версия версии
пользователь пользователя пользователи пользователей страница страницы страницу
страниц статья статьи статью статей блог блога блоге текст текста тексты текстов
время времени день дня дни дней год года годы лет неделя недели месяц месяца
работа работы работу работе система системы систему системе память памяти поток
потока потоки потоков очередь очереди кеш кеша кешем индекс индекса индексы таблица
таблицы таблицу таблиц поле поля полей ключ ключа ключи ключей значение значения
значений тип типа типы типов модуль модуля модули модулей библиотека библиотеки
библиотеку библиотек язык языка языки языков компилятор компилятора линкер
быстрый быстрая быстрое быстрые быстрого быстро медленный медленная медленно
простой простая простое простые простого сложный сложная сложное сложные новый
новая новое новые нового старый старая старое старые хороший хорошая хорошее
плохой плохая большой большая большое большие маленький маленькая чистый чистая
чистое чистые чистого удобный удобная удобно важный важная важно главный главная
писать пишу пишет пишем пишут написал написала написали читать читаю читает
читают прочитал работать работает работают работал запускать запускает запустил
собирать собирает собрал проверять проверяет проверил искать ищет ищут нашёл нашли
найти думать думаю думает понять понимаю понимает понял хранить хранит хранят
менять меняет поменял удалить удаляет удалил добавить добавляет добавил вернуть
возвращает вернул вызвать вызывает вызвал ждать ждёт ждут ожидает получить
получает получил отправить отправляет отправил показать показывает показал
сначала затем наконец например кстати конечно вообще правда действительно
Россия Москва Linux Debian MariaDB nginx Go Python HTTP JSON API Docker Git""".split()

# Words of a known rate: each article holds one of them with that chance.
TOPICS = [
    (0.02, """шаблон шаблона шаблону шаблоном шаблоне шаблоны шаблонов шаблонами
              шаблонах""".split()),
    (0.003, """сериализация сериализации сериализацию сериализацией""".split()),
]

TAGS = ["Программирование", "Базы данных", "Linux", "Заметки", "Производительность",
        "Сети", "Инструменты", "Архитектура"]

def zipf_weights(n):
    return [1.0 / (rank + 1) for rank in range(n)]

def sentence(rng, vocab, weights, topics):
    n = rng.randint(6, 14)
    words = rng.choices(vocab, weights, k=n)
    for forms in topics:
        words[rng.randrange(n)] = rng.choice(forms)
    s = " ".join(words)
    return s[0].upper() + s[1:] + rng.choice([".", ".", ".", "!", "?"])

def quote(s):
    return "'" + s.replace("\\", "\\\\").replace("'", "''") + "'"

def main():
    n = int(sys.argv[1])
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
    vocab = COMMON + WORDS
    weights = [w * 6 for w in zipf_weights(len(COMMON))] + zipf_weights(len(WORDS))
    out = sys.stdout
    out.write("SET NAMES utf8mb4;\nSET autocommit = 0;\n")
    out.write("INSERT INTO tag (id, tag, url) VALUES " + ", ".join(
        "(%d, %s, 'tag-%d')" % (i + 1, quote(t), i + 1) for i, t in enumerate(TAGS)) + ";\n")
    batch = []
    for i in range(1, n + 1):
        topics = [forms for rate, forms in TOPICS if rng.random() < rate]
        paragraphs = []
        for p in range(rng.randint(3, 6)):
            sentences = [sentence(rng, vocab, weights, topics if p == 0 else []) for _ in range(rng.randint(2, 5))]
            paragraphs.append("<p>" + " ".join(sentences) + "</p>")
        title = sentence(rng, vocab, weights, []).rstrip(".!?")
        day = "2015-01-01 00:00:00' + INTERVAL %d MINUTE" % (i * 37)
        batch.append("(%d, 'article-%d', '%s, %s, %s, %d)" % (
            i, i, day, quote(title), quote("\n".join(paragraphs)), 0 if i % 10 == 0 else 1))
        if len(batch) == 500 or i == n:
            out.write("INSERT INTO article (id, url, publish_time, title, text, is_active) VALUES\n")
            out.write(",\n".join(batch) + ";\n")
            out.write("INSERT INTO article_tag (article_id, tag_id) VALUES " + ", ".join(
                "(%d, %d)" % (j, j % len(TAGS) + 1) for j in range(i - len(batch) + 1, i + 1)) + ";\n")
            batch = []
    out.write("COMMIT;\n")

main()
