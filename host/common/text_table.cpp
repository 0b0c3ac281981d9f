/*
 * Collects rows of text and prints them as columns padded to their widest cell. addRow passes its
 * cells through printable before storing them, so print measures the widths on exactly the text it
 * shows. print goes over the table twice: once to find the widths, once to write the lines.
 */
#include "host/common/text_table.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {
constexpr const char* kColumnGap = "  ";
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;
}  // namespace

std::string printable(const std::string& text) {
    std::string shown = text;
    std::replace_if(
        shown.begin(), shown.end(),
        [](char c) {
            // A plain char may be signed, which would make a UTF-8 byte such as 0xC3 negative and
            // so less than 0x20; as unsigned it is 195 and stays.
            const auto byte = static_cast<unsigned char>(c);
            return byte < kFirstPrintable || byte == kDelete;
        },
        '?');
    return shown;
}

TextTable::TextTable(std::vector<Column> columns) : columns_(std::move(columns)) {}

void TextTable::addRow(std::vector<std::string> cells) {
    if (cells.size() != columns_.size()) {
        throw std::logic_error("table row has the wrong number of cells");
    }
    for (auto& cell : cells) {
        cell = printable(cell);
    }
    rows_.push_back(std::move(cells));
}

void TextTable::print(std::ostream& out) const {
    std::vector<std::size_t> widths;
    for (const auto& column : columns_) {
        widths.push_back(column.heading.size());
    }
    for (const auto& row : rows_) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    const auto printRow = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::string padding(widths[i] - cells[i].size(), ' ');
            line += (i == 0 ? "" : kColumnGap);
            line += columns_[i].align == Align::Right ? padding + cells[i] : cells[i] + padding;
        }
        // Drops padding after the last cell. On an all-blank line find_last_not_of gives npos,
        // npos + 1 wraps to 0 and the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << '\n';
    };
    std::vector<std::string> headings;
    for (const auto& column : columns_) {
        headings.push_back(column.heading);
    }
    printRow(headings);
    for (const auto& row : rows_) {
        printRow(row);
    }
}
