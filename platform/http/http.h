// The web framework: routes and middleware on one ordered chain per method.
#pragma once

#include "platform/http/config.h"
#include "platform/http/ctx.h"
#include "platform/http/middleware.h"
#include "platform/http/router.h"
#include "platform/http/server.h"
