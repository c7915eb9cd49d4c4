/*
 * Chooses the title and text of the error page for a status code. ErrorPageFor searches a fixed
 * table and, for a code that is not in it, borrows the wording of the 400 or the 500 page while
 * keeping the code it was asked for.
 */
#include "internal/services/config/error_pages.h"

#include <array>

namespace services::config {
namespace {

// Named apart from the table because it is both an entry there and a fallback, as is kBadRequest.
constexpr ErrorPageText kInternal{500, "Внутренняя ошибка",
                                  "Внутренняя ошибка сервера, идем исправлять..."};
constexpr ErrorPageText kBadRequest{400, "Неверный запрос",
                                    "Сервер не смог понять запрос. Проверьте адрес и попробуйте "
                                    "ещё раз."};

constexpr std::array kPages{
    kBadRequest,
    ErrorPageText{404, "Страница не найдена", "Запрашиваемая вами страница не найдена"},
    ErrorPageText{405, "Метод не поддерживается", "Этот адрес не принимает такой запрос."},
    ErrorPageText{408, "Время ожидания запроса истекло",
                  "Запрос не пришёл целиком вовремя. Попробуйте ещё раз."},
    ErrorPageText{413, "Слишком большой запрос", "Запрос больше, чем сервер может принять."},
    ErrorPageText{429, "Слишком много запросов",
                  "Запросов было слишком много. Подождите немного и попробуйте снова."},
    ErrorPageText{431, "Слишком большие заголовки запроса",
                  "Заголовки запроса больше, чем сервер может принять."},
    kInternal,
    ErrorPageText{503, "Сервер перегружен, попробуйте позже",
                  "Сервер сейчас не успевает ответить всем. Попробуйте через минуту."},
};

}  // namespace

ErrorPageText ErrorPageFor(int code) {
  for (const auto& page : kPages)
    if (page.code == code) return page;
  // 418 gets the bad-request wording and 502 the internal-error wording, as does any code outside
  // 400 to 499.
  ErrorPageText page = code >= 400 && code < 500 ? kBadRequest : kInternal;
  // Changes only the local copy, so the page shows 418 and not 400.
  page.code = code;
  return page;
}

}  // namespace services::config
