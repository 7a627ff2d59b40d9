// ado/command.h — the data-access objects' command: an SQL text and its parameters, as
// the log's command dump lists them (name and value, in order).
#pragma once

#include <string>
#include <vector>

#include "jet/value.h"

namespace ado {

struct Parameter {
    std::string name;
    jet::Value value;
};

class Command {
  public:
    void setCommandText(std::string text) { text_ = std::move(text); }
    const std::string& commandText() const { return text_; }

    // Appends a parameter; names need not be unique (the provider addresses them by
    // position).
    void appendParameter(std::string name, jet::Value value) {
        parameters_.push_back(Parameter{std::move(name), std::move(value)});
    }
    const std::vector<Parameter>& parameters() const { return parameters_; }

  private:
    std::string text_;
    std::vector<Parameter> parameters_;
};

}  // namespace ado
