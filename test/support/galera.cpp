/*
 * Builds a three-node Galera cluster through a shell script and lets a test stop, kill, freeze and
 * query its nodes. The constructor prepares the data on the first node, stops it, clones it to the
 * others and then starts them all, the first one as a new cluster. Process signals go to the pid
 * in a node's data folder, while SQL goes through the socket there. The paused flag of a node ties
 * Pause to Stop, which has to wake a frozen server before it can shut it down.
 */
#include "test/support/galera.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "test/support/testdb.h"

namespace testsupport {

GaleraCluster::GaleraCluster(const std::string& name) {
  std::string source = RequireEnv("KORVANTA_SOURCE_DIR");
  std::string base = RequireEnv("KORVANTA_BINARY_DIR") + "/galera/" + name;
  script_ = source + "/scripts/galera.sh";
  schema_ = source + "/db/schema.sql";
  // Unique, so that no node of another test's cluster ever joins this one.
  cluster_ = "korvanta-" + name + "-" + std::to_string(getpid());
  nodes_.resize(kNodes);
  for (size_t i = 0; i < kNodes; ++i) {
    Node& n = nodes_[i];
    n.dir = base + "/node" + std::to_string(i);
    // A node left over from an earlier run in this folder must be stopped before its files are
    // removed below.
    RunCommand(ShellQuote(script_) + " stop " + ShellQuote(n.dir));
    n.port = FreePort();
    n.gcomm = FreePort();
    n.ist = FreePort();
    n.sst = FreePort();
  }
  std::filesystem::remove_all(base);
  // It contains no single quote, so it can stand in the SQL literal below unescaped. The port and
  // process id set it apart from the passwords of other running clusters.
  password_ = "p@ss/w:rd-" + nodes_[0].port + "-" + std::to_string(getpid());
  // The first node makes the cluster's data, stops, and gives it to the others.
  StartNode(0, true);
  std::string pw = password_;
  // No database is named here because korvanta does not exist until this SQL has run.
  RunCommand(MariaDBClient(nodes_[0].dir + "/mysqld.sock", ""),
             "CREATE DATABASE korvanta CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;\n"
             "CREATE USER 'korvanta'@'127.0.0.1' IDENTIFIED BY '" +
                 pw +
                 "';\n"
                 "GRANT ALL PRIVILEGES ON korvanta.* TO 'korvanta'@'127.0.0.1';\n");
  // RunCommand redirects input outside the parentheses it adds, so this inner "<" wins and the
  // client reads the schema.
  RunCommand(MariaDBClient(nodes_[0].dir + "/mysqld.sock", database_) + " <" + ShellQuote(schema_));
  // The data is cloned from a stopped server, so the files do not change during the copy.
  Stop(0);
  for (size_t i = 1; i < kNodes; ++i) {
    RunCommand(ShellQuote(script_) + " clone " + ShellQuote(nodes_[0].dir) + " " +
               ShellQuote(nodes_[i].dir));
  }
  // All nodes are down at this point, so the first must form the cluster anew before the others
  // can join it.
  StartNode(0, true);
  for (size_t i = 1; i < kNodes; ++i) StartNode(i, false);
}

GaleraCluster::~GaleraCluster() {
  // Counting down this way visits 2, 1, 0 and ends without wrapping the unsigned index. The try
  // block sits inside the loop so that a failure on one node does not keep the rest from being
  // stopped.
  for (size_t i = kNodes; i-- > 0;) {
    try {
      Stop(i);
    } catch (const std::exception&) {
    }
  }
}

void GaleraCluster::StartNode(size_t i, bool bootstrap) {
  std::string peers;
  // The list names all nodes, this one included, in index order: "p0,p1,p2" for group ports p0 to
  // p2.
  for (const Node& n : nodes_) peers += (peers.empty() ? "" : ",") + n.gcomm;
  const Node& n = nodes_[i];
  RunCommand(ShellQuote(script_) + " start " + ShellQuote(n.dir) + " node" + std::to_string(i) +
             " " + ShellQuote(cluster_) + " " + n.port + " " + n.gcomm + " " + n.ist + " " + n.sst +
             " " + peers + (bootstrap ? " new" : ""));
}

void GaleraCluster::Start(size_t i) { StartNode(i, false); }

void GaleraCluster::Stop(size_t i) {
  // A process under SIGSTOP cannot carry out a shutdown request, so it must run again first.
  if (nodes_[i].paused) Resume(i);
  RunCommand(ShellQuote(script_) + " stop " + ShellQuote(nodes_[i].dir));
}

std::string GaleraCluster::Pid(size_t i) const {
  std::ifstream f(nodes_[i].dir + "/mysqld.pid");
  std::string pid;
  if (!(f >> pid)) throw std::runtime_error("no pid file in " + nodes_[i].dir);
  return pid;
}

void GaleraCluster::Kill(size_t i) {
  std::string pid = Pid(i);
  ::kill(std::stoi(pid), SIGKILL);
  // Signal 0 delivers nothing and just tells whether the pid still exists. The wait is bounded at
  // 500 rounds of 10 ms, about five seconds.
  for (int k = 0; k < 500 && ::kill(std::stoi(pid), 0) == 0; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // SIGKILL ends a frozen process too. Were the flag left set, a later Stop would try to resume a
  // process that is gone.
  nodes_[i].paused = false;
}

void GaleraCluster::Pause(size_t i) {
  std::string pid = Pid(i);
  ::kill(std::stoi(pid), SIGSTOP);
  nodes_[i].paused = true;
  // kill can return before the threads have all halted, so a test that went on at once might still
  // get answers from the node. This wait is bounded like the one in Kill.
  for (int k = 0; k < 500 && !AllThreadsStopped(pid); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void GaleraCluster::Resume(size_t i) {
  ::kill(std::stoi(Pid(i)), SIGCONT);
  nodes_[i].paused = false;
}

std::string GaleraCluster::Address(size_t i) const { return "127.0.0.1:" + nodes_[i].port; }

std::string GaleraCluster::HostList(const std::vector<size_t>& order) const {
  std::string list;
  for (size_t i : order) list += (list.empty() ? "" : ",") + Address(i);
  return list;
}

std::map<std::string, std::string> GaleraCluster::Settings(const std::vector<size_t>& order) const {
  return {{"DB_HOST", HostList(order)},
          {"DB_PORT", "3306"},
          {"DB_USER", user_},
          {"DB_PASSWORD", password_},
          {"DB_NAME", database_}};
}

void GaleraCluster::Exec(size_t i, const std::string& sql) const {
  RunCommand(MariaDBClient(nodes_[i].dir + "/mysqld.sock", database_), sql);
}

std::string GaleraCluster::Query(size_t i, const std::string& sql) const {
  return RunCommand(MariaDBClient(nodes_[i].dir + "/mysqld.sock", database_), sql);
}

namespace {

// The value of a status variable of the server on `socket`, "" when it does not answer.
std::string StatusValue(const std::string& socket, const std::string& name) {
  try {
    std::string out =
        RunCommand(MariaDBClient(socket, ""), "SHOW GLOBAL STATUS LIKE '" + name + "'");
    // The client prints "wsrep_cluster_size", a tab, "3" and a newline; the part after the tab,
    // less the newline, is the value.
    auto tab = out.find('\t');
    if (tab == std::string::npos) return "";
    out = out.substr(tab + 1);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  } catch (const std::runtime_error&) {
    return "";
  }
}

}  // namespace

int GaleraCluster::ClusterSize(size_t i) const {
  std::string n = StatusValue(nodes_[i].dir + "/mysqld.sock", "wsrep_cluster_size");
  // A node that does not answer counts as 0, which can never equal kNodes in AwaitSynced.
  return n.empty() ? 0 : std::stoi(n);
}

bool GaleraCluster::AwaitSynced(size_t i, int seconds) const {
  const std::string socket = nodes_[i].dir + "/mysqld.sock";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // Every node's view: a node just let go still believes in the view it was
    // frozen in, until it finds the others have left it behind.
    bool all = true;
    // Once one node disagrees, the && skips the queries to the remaining nodes in this round.
    for (size_t j = 0; j < kNodes; ++j) all = all && ClusterSize(j) == static_cast<int>(kNodes);
    if (all && StatusValue(socket, "wsrep_local_state_comment") == "Synced" &&
        StatusValue(socket, "wsrep_ready") == "ON") {
      return true;
    }
    // The deadline is looked at between rounds, so the state is checked at least once and a round
    // already begun is finished.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace testsupport
