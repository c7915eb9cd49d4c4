// A private Galera cluster for tests that stop, kill and freeze its nodes:
// three MariaDB servers on loopback with Debian's galera-4, each with its own
// ports (all from FreePort) and data folder under
// $KORVANTA_BINARY_DIR/galera/<name>/node<i>, bootstrapped from the first and
// with the schema loaded into the database korvanta.
//
//   testsupport::GaleraCluster cluster("failover");
//   settings["DB_HOST"] = cluster.HostList({0, 1, 2});
//   cluster.Kill(0);        // kill -9: the other two go on as the cluster
//   cluster.Start(0);       // rejoins, taking the writes it missed
//   cluster.Query(1, "SELECT COUNT(*) FROM article");
//
// A new cluster takes a few seconds per node: the first node's data is copied
// to the others, so that none needs a full state transfer. Failures of these
// helpers throw std::runtime_error, as those of testdb.h do.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

class GaleraCluster {
 public:
  static constexpr size_t kNodes = 3;

  explicit GaleraCluster(const std::string& name);
  ~GaleraCluster();  // stops every node
  GaleraCluster(const GaleraCluster&) = delete;
  GaleraCluster& operator=(const GaleraCluster&) = delete;

  // Starts node i (again) and waits until it is synced with the cluster.
  void Start(size_t i);
  // Stops node i in order.
  void Stop(size_t i);
  // Kills node i (SIGKILL) and waits until it is gone.
  void Kill(size_t i);
  // Freezes node i (SIGSTOP) until Resume(i) (SIGCONT); Stop and the
  // destructor resume it first.
  void Pause(size_t i);
  void Resume(size_t i);

  // "127.0.0.1:port" of node i.
  std::string Address(size_t i) const;
  const std::string& port(size_t i) const { return nodes_[i].port; }
  // DB_HOST naming the nodes in the given order, comma separated.
  std::string HostList(const std::vector<size_t>& order) const;
  // The DB_* settings for a server on the nodes in the given order.
  std::map<std::string, std::string> Settings(const std::vector<size_t>& order) const;

  // Runs SQL on node i as its administrator, in the database korvanta.
  void Exec(size_t i, const std::string& sql) const;
  // Runs SQL on node i; the rows as tab-separated lines, without a header.
  std::string Query(size_t i, const std::string& sql) const;
  // The number of nodes in node i's view of the primary component.
  int ClusterSize(size_t i) const;
  // Waits until node i is synced and every node sees all of them; false after `seconds`.
  bool AwaitSynced(size_t i, int seconds) const;

 private:
  struct Node {
    std::string dir, port, gcomm, ist, sst;
    bool paused = false;
  };
  void StartNode(size_t i, bool bootstrap);
  std::string Pid(size_t i) const;

  std::string script_, schema_, cluster_;
  std::vector<Node> nodes_;
  std::string user_ = "korvanta", password_, database_ = "korvanta";
};

}  // namespace testsupport
