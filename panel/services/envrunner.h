#pragma once
// The worker that adds the environment's folders to the PATH: for each item of the
// configuration's "common.envPath" (a list, or one text), in order, it sets ENV_PATH to the
// item's folder with its variables substituted and its separators turned into "\", renders
// rigdock/add_path.bat into tmp/env/p<index>.bat and runs that file, then pauses 200 ms.
// ENV_PATH keeps the last folder afterwards. It reports nothing: failures go to the debug
// output, and the next item is still processed.
//
// Created on the user-interface thread and started directly. The configuration is not owned
// and must outlive the runner. The caller connects finished to deleteLater.

#include "runner.h"

#include <QList>
#include <QString>

#include <optional>

class LayeredYaml;

class EnvRunner final : public Runner {
public:
    explicit EnvRunner(LayeredYaml* config);
    ~EnvRunner() override;

    // Sets ENV_PATH to the folder, renders the template into tmp/env/p<index>.bat and runs it.
    // When the template cannot be read or the file not written, nothing runs: a file left
    // from an earlier run is never run in its place. Any thread.
    void addEnvPath(const QString& directory, int index);

protected:
    void run() override;

private:
    void addEnvPaths();
    // The items of "common.envPath" in order; no value for an item that is not a text. Raises
    // yaml-cpp's errors.
    QList<std::optional<QString>> itemTexts() const;

    LayeredYaml* const m_config;
};
