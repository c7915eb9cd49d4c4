// The settings' interface: every setting the server reads, each behind a
// getter, so that code that needs a setting does not read the environment or
// the settings file itself.
//
// A getter returns the value read once at start-up (a missing optional key
// gives the default written beside it); it does no work, cannot fail, and a
// returned reference stays valid for the object's lifetime.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace interfaces {

// The settings, read once at start-up and only read afterwards.
class IEnv {
 public:
  virtual ~IEnv() = default;
  virtual const std::string& GetAdminEmail() const = 0;
  virtual const std::string& GetAdminPassword() const = 0;
  virtual const std::string& GetAdminUser() const = 0;
  virtual const std::string& GetAppPort() const = 0;
  virtual const std::string& GetDBHost() const = 0;
  virtual const std::string& GetDBName() const = 0;
  virtual const std::string& GetDBPassword() const = 0;
  virtual const std::string& GetDBPort() const = 0;
  virtual const std::string& GetDBUser() const = 0;
  virtual const std::string& GetSMTPHost() const = 0;
  virtual const std::string& GetSMTPPassword() const = 0;
  virtual const std::string& GetSMTPPort() const = 0;
  virtual const std::string& GetSMTPUser() const = 0;
  virtual const std::string& GetStaticVersion() const = 0;
  virtual bool IsGAEnabled() const = 0;
  // The site's domain name, used in the subject of error mails.
  virtual const std::string& GetSiteDomain() const = 0;

  // The IPv4 address to listen on; empty: every address.
  virtual const std::string& GetAppHost() const = 0;

  // Web frame limits in seconds; 0 turns a limit off.
  virtual uint32_t GetHTTPHeaderTimeout() const = 0;    // first byte to end of head (10)
  virtual uint32_t GetHTTPBodyTimeout() const = 0;      // a body without progress (30)
  virtual uint32_t GetHTTPIdleTimeout() const = 0;      // keep-alive wait for a request (60)
  virtual uint32_t GetHTTPWriteTimeout() const = 0;     // an answer without progress (30)
  virtual uint32_t GetHTTPShutdownTimeout() const = 0;  // requests in flight at SIGTERM (10)
  // Connections at once; 0 when the key is missing (the open-file limit decides).
  virtual uint32_t GetHTTPMaxConnections() const = 0;
  // Upper bound of the worker pool that runs blocking work (256).
  virtual uint32_t GetHTTPMaxWorkers() const = 0;

  // Byte budget of the page cache (64 MiB).
  virtual uint64_t GetCacheMaxBytes() const = 0;
  // The same error is mailed at most once in this many seconds (60); 0: every error.
  virtual uint32_t GetMailRepeatSeconds() const = 0;
  // Database connections in the pool at most (64).
  virtual uint32_t GetDBMaxConnections() const = 0;
  // Refused logins from one address within a minute before it gets 429 (10); 0: no limit.
  virtual uint32_t GetAdminMaxFailedLogins() const = 0;
  // Refused logins from all addresses together within a minute before every password
  // check waits behind a growing delay (100); 0: no such limit.
  virtual uint32_t GetAdminMaxFailedLoginsTotal() const = 0;

  // Bytes of request bodies held in memory at once, over all connections (64 MiB).
  virtual uint64_t GetHTTPBodyMemory() const = 0;
  // Bytes per second a request body must arrive at after its first second (1024); 0: no limit.
  virtual uint32_t GetHTTPBodyMinRate() const = 0;
  // Connections at once from one client address, IPv6 by its /64 (256); 0: no limit.
  virtual uint32_t GetHTTPMaxConnectionsPerClient() const = 0;

  // Articles on one page of the main page and of a tag page (20); never 0.
  virtual uint32_t GetArticlesPerPage() const = 0;
  // Searches that miss the cache, per client address and minute (60); 0: no limit.
  virtual uint32_t GetSearchMaxPerMinute() const = 0;
  // s-maxage of the public pages' Cache-Control, in seconds (0).
  virtual uint32_t GetPageCacheSeconds() const = 0;

  // The absolute address readers use, without a trailing slash
  // (default "http://localhost:" and the port).
  virtual const std::string& GetSiteURL() const = 0;
  virtual const std::string& GetSiteTitle() const = 0;
  virtual const std::string& GetSiteDescription() const = 0;
  virtual const std::string& GetSiteKeywords() const = 0;

  // One combined-format line per answered request on standard output (false).
  virtual bool IsAccessLogEnabled() const = 0;
  // Peers whose X-Forwarded-For names the client (empty: the peer is the client).
  virtual const std::vector<std::string>& GetTrustedProxies() const = 0;
};

}  // namespace interfaces
