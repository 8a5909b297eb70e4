/*
 * Builds the benchmark's input documents in memory from fixed seeds, so every run and every build
 * parses identical bytes. Each generator appends to a string until it reaches the requested size,
 * so a document overshoots by at most one unit plus its closing tags. Two large catalogues mix
 * attributes, references, multibyte text, CDATA, comments and mixed content. Repeated wraps one
 * repeated unit in a root for the shaped documents, and three small hand-built files are roughly
 * the size of a configuration file. Documents() builds the whole list once and keeps it.
 */
#include "bench/xml_documents.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace benchxml {

namespace {

// A catalogue of items, indented, with attributes, short and long texts,
// entity and character references and some Chinese and accented text.
std::string MakeDocument(size_t bytes) {
  // A linear congruential generator. The low eight bits, which have the shortest cycles, are
  // shifted away before the remainder is taken. The result lies in 0..n-1, so next(17) can pick
  // any of kWords' 17 entries.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  static const char *const kWords[] = {"market", "price", "bitcoin", "trade",   "volume",  "order",
                                       "book",   "ask",   "bid",     "spread",  "depth",   "ticker",
                                       "last",   "high",  "low",     "average", "exchange"};
  static const char *const kRefs[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#x4E2D;", "&#xe9;"};
  static const char *const kWide[] = {"\xE4\xB8\xAD\xE6\x96\x87", "caf\xC3\xA9", "\xE4\xBB\xB7\xE6\xA0\xBC",
                                      "\xE2\x82\xAC"};
  // Each word is a reference one time in 40 (r == 0), a multibyte word one time in 40 (r == 1),
  // and otherwise an ASCII word. Words are separated by single spaces, with none before the first.
  auto words = [&](std::string &out, int count) {
    for (int i = 0; i < count; ++i) {
      if (i) out += ' ';
      const uint32_t r = next(40);
      if (r == 0)
        out += kRefs[next(7)];
      else if (r == 1)
        out += kWide[next(4)];
      else
        out += kWords[next(17)];
    }
  };
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog created=\"2014-03-01T08:00:00Z\">\n";
  // The size is checked only before each item, so the result ends past bytes by part of one item
  // plus the closing tag.
  for (unsigned item = 0; doc.size() < bytes; ++item) {
    const std::string id = std::to_string(item);
    doc += "  <item id=\"i" + id + "\" type=\"" + kWords[next(17)] + "\" price=\"" + std::to_string(next(99999)) + "." +
           std::to_string(next(100)) + "\" currency=\"CNY\">\n";
    doc += "    <title>";
    words(doc, 2 + next(5));
    doc += "</title>\n    <author lang=\"zh\">";
    doc += kWide[next(4)];
    doc += " Author " + id + "</author>\n    <summary>";
    words(doc, 10 + next(40));
    doc += "</summary>\n    <tags>";
    // One to four tags, written with no white space between them.
    for (uint32_t t = 0, n = 1 + next(4); t < n; ++t) doc += std::string("<tag>") + kWords[next(17)] + "</tag>";
    // Every item repeats the same &amp; inside an attribute value.
    doc += "</tags>\n    <stock warehouse=\"north &amp; east\" qty=\"" + std::to_string(next(1000)) + "\"/>\n";
    doc += "    <history>\n";
    for (uint32_t e = 0, n = 1 + next(5); e < n; ++e) {
      doc += "      <event date=\"2014-0" + std::to_string(1 + next(9)) + "-1" + std::to_string(next(10)) +
             "\" kind=\"" + kWords[next(17)] + "\">" + std::to_string(next(100000)) + "</event>\n";
    }
    doc += "    </history>\n  </item>\n";
  }
  doc += "</catalog>\n";
  return doc;
}

// A catalogue of market records in Chinese: attributes on every element,
// about a third of the characters from U+4E00 up, entity and character
// references, CDATA sections, mixed content and comments. The markup is
// ASCII, so the texts are mostly Chinese.
// Words of the Chinese documents.
const char *const kHan[] = {"比特币", "价格",   "市场", "交易", "成交量", "买入",   "卖出", "行情", "上涨",
                            "下跌",   "今日",   "报价", "深度", "订单",   "平均价", "最高", "最低", "开盘",
                            "收盘",   "人民币", "美元", "数据", "来源",   "更新",   "时间", "新闻", "分析",
                            "趋势",   "波动",   "资金", "流入", "流出",   "合约",   "现货", "期货", "指数"};
// Element count of kHan, so that word() can draw any entry.
constexpr size_t kHans = sizeof kHan / sizeof *kHan;
const char *const kMarkets[] = {"spot", "futures", "otc", "index"};

// A generator of pseudo-random numbers below n, and Chinese prose made
// with it: words, punctuation, now and then a Latin word, a number or a
// reference.
class ChineseProse {
 public:
  explicit ChineseProse(uint32_t seed) : seed_(seed) {}
  // Every draw, whether through next, word() or the prose call, advances this one sequence.
  // Adding, removing or reordering a draw therefore changes all later content of the document.
  uint32_t next(uint32_t n) {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 8) % n;
  }
  const char *word() { return kHan[next(kHans)]; }
  void operator()(std::string &out, int words) {
    static const char *const kPunct[] = {"，", "。", "、", "：", "；"};
    static const char *const kAscii[] = {"BTC", "CNY", "USD", "24h", "K", "OTC", "API", "v2"};
    static const char *const kRefs[] = {"&amp;",  "&lt;",     "&gt;",     "&quot;",
                                        "&apos;", "&#x4E2D;", "&#x20AC;", "&#x6587;"};
    // r lies in 0..29, so a reference, a space-padded Latin token and a number each come one time
    // in 30, and a Chinese word otherwise. Punctuation then follows one time in four.
    for (int i = 0; i < words; ++i) {
      const uint32_t r = next(30);
      if (r == 0)
        out += kRefs[next(8)];
      else if (r == 1)
        out += std::string(" ") + kAscii[next(8)] + " ";
      else if (r == 2)
        out += std::to_string(next(100000));
      else
        out += word();
      if (next(4) == 0) out += kPunct[next(5)];
    }
  }

 private:
  uint32_t seed_;
};

std::string MakeChineseDocument(size_t bytes) {
  ChineseProse prose(54321);
  // next draws from prose's generator, so the record's numbers and its prose interleave in a
  // single sequence.
  auto next = [&prose](uint32_t n) { return prose.next(n); };
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- 行情目录：每条记录一个品种 -->\n"
      "<catalogue lang=\"zh-CN\" source=\"交易所&amp;数据中心\" version=\"2\">\n";
  for (unsigned record = 0; doc.size() < bytes; ++record) {
    const std::string id = std::to_string(record);
    doc += "  <record id=\"r" + id + "\" market=\"" + kMarkets[next(4)] + "\" name=\"" + prose.word() + prose.word() +
           "\" seq=\"" + id + "\">\n";
    doc += "    <title lang=\"zh-CN\">";
    prose(doc, 6 + next(10));
    doc += "</title>\n    <quote currency=\"CNY\" unit=\"元\" time=\"2026-12-" + std::to_string(10 + next(20)) +
           "T08:" + std::to_string(10 + next(50)) + "\">" + std::to_string(next(999999)) + "." +
           std::to_string(10 + next(90)) + "</quote>\n";
    doc += "    <summary lang=\"zh-CN\">";
    // One to three runs of prose, each followed by an em element, give mixed content; a last run
    // of prose comes after the final em.
    for (uint32_t part = 0, parts = 1 + next(3); part < parts; ++part) {
      prose(doc, 10 + next(30));
      doc += std::string("<em class=\"k") + std::to_string(next(5)) + "\">" + prose.word() + "</em>";
    }
    prose(doc, 6 + next(16));
    doc += "</summary>\n";
    // One record in three carries a comment between its elements.
    if (next(3) == 0) doc += "    <!-- 备注：" + std::string(prose.word()) + " r" + id + " -->\n";
    doc += "    <body format=\"cdata\"><![CDATA[";
    doc += prose.word();
    // Markup characters appear unescaped inside the CDATA section, where a parser must keep them
    // as text.
    doc += "<价格> & [数据] ";
    prose(doc, 8 + next(16));
    doc += "。]]></body>\n    <tags count=\"" + std::to_string(1 + next(4)) + "\">";
    for (uint32_t t = 0, n = 1 + next(4); t < n; ++t)
      doc += std::string("<tag weight=\"") + std::to_string(next(10)) + "\">" + prose.word() + "</tag>";
    doc += "</tags>\n  </record>\n";
  }
  doc += "</catalogue>\n";
  return doc;
}

// A document of `bytes` or a little more: a root holding unit(0),
// unit(1), ... .
template <class Unit>
std::string Repeated(size_t bytes, Unit unit) {
  // The root is opened before any unit, and units are added while the size is still below bytes.
  // For example, a 100-byte unit with 4,000,000 bytes gives about 40,000 units.
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n";
  for (unsigned i = 0; doc.size() < bytes; ++i) doc += unit(std::to_string(i));
  return doc + "</root>\n";
}

// The documents of other shapes, 4 MB each.
std::string MakeDense(size_t bytes) {
  return Repeated(bytes, [](const std::string &i) {
    return "<item id=\"" + i + "\" k=\"v\"><a>alpha</a><bb>beta</bb><c x=\"1\"/><dd>" + i + "</dd></item>";
  });
}
std::string MakeDeep(size_t bytes) {
  std::string open, close;
  // Fifty levels alternate <level> and <n>. close is built by prepending, so with two levels open
  // is <level><n> and close is </n></level>.
  for (int level = 0; level < 50; ++level) {
    open += level % 2 ? "<n>" : "<level>";
    close = (level % 2 ? "</n>" : "</level>") + close;
  }
  return Repeated(bytes, [&](const std::string &i) { return open + i + close + "\n"; });
}
std::string MakeManyAttributes(size_t bytes) {
  return Repeated(bytes, [](const std::string &i) {
    std::string e = "  <e";
    // Attributes a1 to a11 hold their own number and a12 holds the unit's index, so only the last
    // one varies between elements.
    for (int a = 1; a <= 12; ++a) e += " a" + std::to_string(a) + "=\"" + (a == 12 ? i : std::to_string(a)) + "\"";
    return e + "/>\n";
  });
}
std::string MakeChineseAttributes(size_t bytes) {
  return Repeated(bytes, [](const std::string &i) {
    return "  <r id=\"" + i + "\" name=\"比特币指数\" market=\"交易所\" unit=\"元\" note=\"行情目录每条记录\"/>\n";
  });
}
std::string MakeBeyondFFFF(size_t bytes) {
  return Repeated(bytes, [](const std::string &i) {
    // The escaped bytes are four-byte UTF-8 sequences (lead byte F0), that is, code points above
    // U+FFFF.
    return "  <row id=\"" + i + "\">\xF0\x9F\x93\x88\xF0\x9F\x93\x89 BTC \xF0\x9F\x92\xB0 " + i +
           " \xF0\xA0\x80\x80\xF0\xA0\x80\x81 up</row>\n";
  });
}
// Chinese quote records in dense markup, as a feed writes them: attributes
// on every element, short texts, now and then a reference, a comment or a
// CDATA section (about as many nodes per byte as the dense shape).
std::string MakeChineseRecords(size_t bytes) {
  ChineseProse prose(97531);
  // number draws from the same generator as the prose, so each of its calls counts in the shared
  // sequence.
  auto number = [&prose](uint32_t below) { return std::to_string(prose.next(below)); };
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- 行情 -->\n<book lang=\"zh-CN\" src=\"交易所&amp;数据\">\n";
  for (unsigned i = 0; doc.size() < bytes; ++i) {
    doc += "<rec id=\"" + std::to_string(i) + "\" t=\"" + number(10000000) + "\" m=\"";
    doc += kMarkets[prose.next(4)];
    doc += "\"><px v=\"" + number(99999) + ".";
    doc += number(100) + "\" c=\"CNY\"/><q n=\"";
    doc += prose.word();
    doc += "\" k=\"" + number(10) + "\">";
    // q always gets exactly two prose words, while d gets one to four.
    prose(doc, 2);
    doc += "</q><s a=\"" + number(100) + "\" b=\"";
    doc += number(100) + "\"/><d>";
    prose(doc, 1 + static_cast<int>(prose.next(4)));
    doc += "</d>";
    // A comment appears one record in five and a CDATA section one in six, each drawn
    // independently.
    if (prose.next(5) == 0) doc += std::string("<!-- ") + prose.word() + " -->";
    if (prose.next(6) == 0) doc += std::string("<c><![CDATA[") + prose.word() + "<x> & y]]></c>";
    doc += "</rec>\n";
  }
  return doc + "</book>\n";
}
std::string MakeLongTexts(size_t bytes) {
  // The phrase is 19 bytes long, so the loop stops at 10527 copies, 200013 bytes. Each unit is
  // about 200 KB, so a 4,000,000-byte document holds 20 of them.
  std::string text;
  while (text.size() < 200000) text += "market data stream ";
  return Repeated(bytes, [&](const std::string &i) { return "  <t>" + text + i + "</t>\n"; });
}

// A program's configuration of about 2.6 KB: a declaration, comments,
// settings as attributes and short texts, some of them Chinese.
std::string MakeConfig() {
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- settings of the price monitor -->\n"
      "<config version=\"3\" language=\"zh-CN\">\n"
      "  <window left=\"1520\" top=\"80\" width=\"360\" height=\"240\" topmost=\"1\" alpha=\"230\"/>\n"
      "  <sources active=\"2\">\n";
  const char *const names[] = {"\xE7\x81\xAB\xE5\xB8\x81", "OKCoin",
                               "\xE6\xAF\x94\xE7\x89\xB9\xE5\xB8\x81\xE4\xB8\xAD\xE5\x9B\xBD", "BitStamp", "MtGox"};
  // Five sources, of which the first three are enabled. Each URL's query keeps its &amp; escaped.
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i + 1);
    doc += "    <source id=\"" + n + "\" name=\"" + names[i] + "\" enabled=\"" + (i < 3 ? "1" : "0") +
           "\" interval=\"5\">\n      <url>https://quotes" + n +
           ".example/api/ticker?market=btc_cny&amp;depth=1</url>\n"
           "      <marker>\"last\":</marker>\n    </source>\n";
  }
  doc +=
      "  </sources>\n  <!-- the alarm sounds above high and below low -->\n"
      "  <alarm enabled=\"1\" repeat=\"3\"><high>70000.00</high><low>60000.00</low><sound>air.WAV</sound></alarm>\n"
      "  <proxy type=\"0\" host=\"\" port=\"0\"/>\n"
      "  <log folder=\"logs\" level=\"2\" keep=\"30\">\xE6\x97\xA5\xE5\xBF\x97</log>\n  <history>\n";
  // Quote rows are added until the document reaches 2500 bytes. Row i has minute 10+i and a price
  // of 6 followed by 1000+37i, so i=2 gives 61074.50; the source cycles through 1, 2, 3.
  for (int i = 0; doc.size() < 2500; ++i)
    doc += "    <quote time=\"2014-03-01 08:" + std::to_string(10 + i) + ":00\" price=\"6" +
           std::to_string(1000 + 37 * i) + ".50\" source=\"" + std::to_string(1 + i % 3) + "\"/>\n";
  return doc + "  </history>\n</config>\n";
}

// Settings of about 2.5 KB in attributes, as many programs keep them: the
// values are URLs whose queries hold "&amp;".
std::string MakeSettings() {
  std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration>\n  <appSettings>\n";
  // Twelve entries, each value holding two &amp; references.
  for (int i = 0; i < 12; ++i)
    doc += "    <add key=\"Source" + std::to_string(i) + ".Url\" value=\"https://api" + std::to_string(i) +
           ".example.com/v2/ticker?pair=btc_cny&amp;depth=20&amp;format=json\" />\n";
  doc += "  </appSettings>\n  <quotes refresh=\"5\" timeout=\"30\">\n";
  // Sources are added until the document reaches 2400 bytes; enabled alternates, starting with
  // false at i=0.
  for (int i = 0; doc.size() < 2400; ++i)
    doc += "    <source id=\"" + std::to_string(i) + "\" name=\"Exchange " + std::to_string(i) +
           "\" currency=\"CNY\" enabled=\"" + (i % 2 ? "true" : "false") + "\" />\n";
  return doc + "  </quotes>\n</configuration>\n";
}

// Rows of about 2.5 KB whose nine attribute names share their first two
// bytes, and empty elements.
std::string MakeRows() {
  // No XML declaration, unlike the other documents.
  std::string doc = "<table>";
  for (int i = 0; doc.size() < 2400; ++i) {
    doc += "<row";
    // Each value is i*c mod 97, so row 5, column 9 holds 45.
    for (int c = 1; c <= 9; ++c) doc += " col" + std::to_string(c) + "=\"" + std::to_string(i * c % 97) + "\"";
    doc += "/><sep/>";
  }
  return doc + "</table>";
}

}  // namespace

const std::vector<Doc> &Documents() {
  // Decimal units: 4,000,000 bytes for each shaped document, against 10,000,000 for the two
  // catalogues.
  constexpr size_t kShape = 4u * 1000u * 1000u;
  // A function-local static, so every document is generated once, on the first call, and shared
  // afterwards. The first two entries leave Doc's trailing fields at their defaults.
  static const std::vector<Doc> docs = {{"items", MakeDocument(10u * 1000u * 1000u)},
                                        {"records_zh", MakeChineseDocument(10u * 1000u * 1000u)},
                                        {"dense", MakeDense(kShape), true},
                                        {"deep", MakeDeep(kShape), true},
                                        {"attributes12", MakeManyAttributes(kShape), true},
                                        {"attributes_zh", MakeChineseAttributes(kShape), true},
                                        {"beyond_ffff", MakeBeyondFFFF(kShape), true},
                                        {"long_texts", MakeLongTexts(kShape), true},
                                        {"records_dense_zh", MakeChineseRecords(kShape), true},
                                        {"small_config", MakeConfig(), true, true},
                                        {"small_settings", MakeSettings(), true, true},
                                        {"small_rows", MakeRows(), true, true}};
  return docs;
}

}  // namespace benchxml
