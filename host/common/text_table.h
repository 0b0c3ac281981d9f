// Plain-text tables with aligned columns, for listings printed to a terminal.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class TextTable {
public:
    enum class Align { Left, Right };

    struct Column {
        std::string heading;
        Align align = Align::Left;
    };

    explicit TextTable(std::vector<Column> columns);

    /// One cell per column. Texts that came from a plug-in are shown with control
    /// characters replaced, so that they cannot steer the terminal.
    void addRow(std::vector<std::string> cells);
    void print(std::ostream& out) const;

private:
    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
};

/// `text` with every control character replaced by '?'.
std::string printable(const std::string& text);
