// The file format: a header page, then b-tree pages of `pageSize` bytes. Page 1 holds the
// schema (a table b-tree of type, name, tbl_name, rootpage, sql); our tables are WITHOUT
// ROWID, so each is an index b-tree whose cells are the rows (key first), on interior
// pages as well as leaves. A cell's payload beyond what fits on its page continues on
// a chain of overflow pages. The WAL holds whole pages in frames; those up to its last
// commit frame whose salts and running checksum fit are the file's newer pages.
#include "engine/save_pages.h"

#include <map>
#include <optional>
#include <set>

namespace uc {

namespace {

using save_detail::checksum;

std::uint32_t be32(std::string_view b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}
unsigned be16(std::string_view b, std::size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<unsigned>(static_cast<unsigned char>(b[at])) << 8 |
         static_cast<unsigned char>(b[at + 1]);
}

// A varint at `at` of `b`; nothing when it runs past the end.
std::optional<std::uint64_t> varint(std::string_view b, std::size_t& at) {
  std::uint64_t v = 0;
  for (int i = 0; i < 9; ++i) {
    if (at >= b.size()) return std::nullopt;
    const auto c = static_cast<unsigned char>(b[at++]);
    if (i == 8) return v << 8 | c;
    v = v << 7 | (c & 0x7f);
    if (!(c & 0x80)) return v;
  }
  return v;
}

class Pages {
 public:
  Pages(std::string_view db, std::string_view wal) : db_(db) {
    if (db.size() < 100 || db.substr(0, 16) != std::string_view("SQLite format 3\0", 16)) return;
    pageSize_ = be16(db, 16) == 1 ? 65536u : be16(db, 16);
    if (pageSize_ < 512 || (pageSize_ & (pageSize_ - 1)) != 0) return;
    const unsigned reserved = static_cast<unsigned char>(db[20]);
    if (reserved >= pageSize_ - 480) return;
    usable_ = pageSize_ - reserved;
    count_ = static_cast<std::uint32_t>(db.size() / pageSize_);
    readWal(wal);
    ok_ = true;
  }
  bool ok() const { return ok_; }
  std::uint32_t usable() const { return usable_; }

  // Page `n` (from 1), or empty when the file has none such.
  std::string_view page(std::uint32_t n) const {
    if (n == 0 || n > count_) return {};
    if (auto it = walPages_.find(n); it != walPages_.end()) return it->second;
    const std::size_t at = static_cast<std::size_t>(n - 1) * pageSize_;
    if (at + pageSize_ > db_.size()) return {};
    return db_.substr(at, pageSize_);
  }

 private:
  void readWal(std::string_view wal) {
    const std::uint32_t magic = be32(wal, 0);
    if (wal.size() < 32 || (magic & ~1u) != 0x377f0682u || be32(wal, 8) != pageSize_) return;
    const bool bigEndian = magic & 1u;
    std::uint32_t s0 = 0, s1 = 0;
    const auto sum = [&](std::string_view b) {
      for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
        std::uint32_t x0 = be32(b, i), x1 = be32(b, i + 4);
        if (!bigEndian) x0 = __builtin_bswap32(x0), x1 = __builtin_bswap32(x1);
        s0 += x0 + s1;
        s1 += x1 + s0;
      }
    };
    sum(wal.substr(0, 24));
    if (s0 != be32(wal, 24) || s1 != be32(wal, 28)) return;
    const std::uint32_t salt1 = be32(wal, 16), salt2 = be32(wal, 20);
    std::map<std::uint32_t, std::string_view> pending, committed;
    std::uint32_t committedCount = count_;
    for (std::size_t at = 32; at + 24 + pageSize_ <= wal.size(); at += 24 + pageSize_) {
      const std::string_view frame = wal.substr(at, 24 + pageSize_);
      if (be32(frame, 8) != salt1 || be32(frame, 12) != salt2) break;
      sum(frame.substr(0, 8));
      sum(frame.substr(24));
      if (s0 != be32(frame, 16) || s1 != be32(frame, 20)) break;
      const std::uint32_t n = be32(frame, 0);
      if (n == 0) break;
      pending[n] = frame.substr(24);
      if (const std::uint32_t size = be32(frame, 4); size != 0) {
        for (auto& [p, bytes] : pending) committed[p] = bytes;
        pending.clear();
        committedCount = size;
      }
    }
    walPages_ = std::move(committed);
    count_ = committedCount;
  }

  std::string_view db_;
  std::map<std::uint32_t, std::string_view> walPages_;
  std::uint32_t pageSize_ = 0, usable_ = 0, count_ = 0;
  bool ok_ = false;
};

using Record = std::vector<SaveFile::Cell>;

// The fields of a record (a header of serial types, then the values).
std::optional<Record> parseRecord(std::string_view p) {
  std::size_t at = 0;
  const auto headerSize = varint(p, at);
  if (!headerSize || *headerSize > p.size() || *headerSize < at) return std::nullopt;
  std::size_t body = static_cast<std::size_t>(*headerSize);
  Record out;
  while (at < static_cast<std::size_t>(*headerSize)) {
    const auto type = varint(p, at);
    if (!type) return std::nullopt;
    SaveFile::Cell c;
    std::size_t n = 0;
    const std::uint64_t t = *type;
    if (t >= 1 && t <= 6) {
      static constexpr std::size_t kBytes[] = {0, 1, 2, 3, 4, 6, 8};
      n = kBytes[t];
      if (body + n > p.size()) return std::nullopt;
      std::uint64_t v = static_cast<unsigned char>(p[body]) & 0x80 ? ~0ull : 0;
      for (std::size_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(p[body + i]);
      c.type = save_detail::kInteger;
      c.i = static_cast<std::int64_t>(v);
    } else if (t == 7) {
      n = 8;
      if (body + n > p.size()) return std::nullopt;
      std::uint64_t v = 0;
      for (std::size_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(p[body + i]);
      c.type = save_detail::kFloat;
      static_assert(sizeof(double) == sizeof v);
      c.d = __builtin_bit_cast(double, v);
    } else if (t == 8 || t == 9) {
      c.type = save_detail::kInteger;
      c.i = t == 9;
    } else if (t >= 12) {
      n = static_cast<std::size_t>((t - 12) / 2);
      if (n > p.size() || body + n > p.size()) return std::nullopt;
      c.type = t % 2 ? save_detail::kText : save_detail::kBlob;
      c.bytes.assign(p.substr(body, n));
    } else if (t != 0) {
      return std::nullopt;  // 10 and 11 are reserved
    }
    body += n;
    out.push_back(std::move(c));
  }
  return out;
}

class Reader {
 public:
  explicit Reader(const Pages& pages) : pages_(pages) {}

  // Every record of the b-tree rooted at `root`; `table` for a table b-tree (the
  // schema), else an index one (our WITHOUT ROWID tables).
  void walk(std::uint32_t root, std::vector<Record>& out) { visit(root, out, 0); }

 private:
  void visit(std::uint32_t n, std::vector<Record>& out, int depth) {
    // A loop in the tree (a damaged file) or a page met twice reads no further.
    if (depth > 40 || !seen_.insert(n).second) return;
    const std::string_view page = pages_.page(n);
    if (page.empty()) return;
    const std::size_t head = n == 1 ? 100 : 0;
    if (page.size() < head + 8) return;
    const auto type = static_cast<unsigned char>(page[head]);
    const bool interior = type == 0x02 || type == 0x05;
    const bool table = type == 0x05 || type == 0x0d;
    if (!interior && type != 0x0a && type != 0x0d) return;
    const unsigned cells = be16(page, head + 3);
    const std::size_t pointers = head + (interior ? 12 : 8);
    if (pointers + 2 * cells > page.size()) return;
    for (unsigned i = 0; i < cells; ++i) {
      std::size_t at = be16(page, pointers + 2 * i);
      if (at >= page.size()) continue;
      if (interior) {
        if (at + 4 > page.size()) continue;
        visit(be32(page, at), out, depth + 1);
        at += 4;
        if (table) continue;  // a table's interior cell holds only a rowid
      }
      const auto size = varint(page, at);
      if (!size) continue;
      if (table && !varint(page, at)) continue;  // the rowid
      if (auto payload = this->payload(page, at, *size, table))
        if (auto record = parseRecord(*payload)) out.push_back(std::move(*record));
    }
    if (interior) visit(be32(page, head + 8), out, depth + 1);
  }

  // A cell's payload of `size` bytes from `at`, with its overflow pages.
  std::optional<std::string> payload(std::string_view page, std::size_t at, std::uint64_t size,
                                     bool table) {
    const std::uint64_t u = pages_.usable();
    if (size > 64u << 20) return std::nullopt;
    const std::uint64_t x = table ? u - 35 : (u - 12) * 64 / 255 - 23;
    std::uint64_t local = size;
    if (size > x) {
      const std::uint64_t m = (u - 12) * 32 / 255 - 23;
      const std::uint64_t k = m + (size - m) % (u - 4);
      local = k <= x ? k : m;
    }
    if (at + local > page.size()) return std::nullopt;
    std::string out(page.substr(at, static_cast<std::size_t>(local)));
    if (local == size) return out;
    if (at + local + 4 > page.size()) return std::nullopt;
    std::uint32_t next = be32(page, static_cast<std::size_t>(at + local));
    std::set<std::uint32_t> chain;
    while (out.size() < size) {
      const std::string_view o = pages_.page(next);
      if (o.size() < u || !chain.insert(next).second) return std::nullopt;
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(u - 4, size - out.size()));
      out.append(o.substr(4, n));
      next = be32(o, 0);
    }
    return out;
  }

  const Pages& pages_;
  std::set<std::uint32_t> seen_;
};

}  // namespace

std::vector<PageRow> readSavePages(std::string_view db, std::string_view wal) {
  std::vector<PageRow> rows;
  const Pages pages(db, wal);
  if (!pages.ok()) return rows;
  std::vector<Record> schema;
  Reader(pages).walk(1, schema);
  for (const Record& s : schema) {
    if (s.size() < 4 || s[0].bytes != "table" || s[3].type != save_detail::kInteger) continue;
    const bool typed = s[1].bytes == "save_value";
    if (!typed && s[1].bytes != "save_pref") continue;
    std::vector<Record> records;
    Reader(pages).walk(static_cast<std::uint32_t>(s[3].i), records);
    // key, kind, value, sum; a preference: key, value, sum.
    const std::size_t n = typed ? 4 : 3;
    for (Record& r : records) {
      if (r.size() != n || r[0].type != save_detail::kText ||
          r[n - 1].type != save_detail::kInteger)
        continue;
      PageRow row{typed ? static_cast<int>(r[1].i) : 0, std::move(r[0].bytes), std::move(r[n - 2])};
      if (typed && (r[1].type != save_detail::kInteger || row.kind < 1 ||
                    row.kind > static_cast<int>(SaveFile::Kind::Texts)))
        continue;
      if (r[n - 1].i != checksum(row.kind, row.key, row.cell)) continue;
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

}  // namespace uc
