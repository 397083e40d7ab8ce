// What actionlint cannot see in the workflow: each step's condition on the
// matrix must hold for at least one entry of it (a condition that matches
// none, as `matrix.image == 'fedora'` against `fedora:latest`, leaves its
// step out everywhere), and each container of a matrix must be of a
// distribution family that scripts/deps.sh --families names: Debian's, whose
// packages deps.sh installs with apt-get itself, or one whose packages
// deps.sh --packages names, installed by a step that runs for it. And each
// upload of an artifact must fail when it finds nothing, and upload what a
// step before it writes: a folder that step names, or a file it names with
// its folder (in its run, its working-directory, or a repository script it
// runs), or a file of a step run in that folder.
// Usage: node workflow_matrix_check.cjs WORKFLOW.yml   (with the yaml package;
// run in the project's folder)
const { execFileSync } = require("node:child_process");
const { existsSync, readFileSync, statSync } = require("node:fs");
const { parse } = require("yaml");

const workflowFile = process.argv[2];
const workflow = parse(readFileSync(workflowFile, "utf8"));
const problems = [];

// each image name's family, as deps.sh names them: "FAMILY IMAGE..." a line
const families = {};
for (const line of execFileSync("scripts/deps.sh", ["--families"], { encoding: "utf8" }).split("\n")) {
  const [family, ...images] = line.trim().split(/\s+/);
  for (const image of images) families[image] = family;
}

// The condition `text` for one matrix entry: its tests of matrix values
// (==, !=, startsWith, endsWith, contains) and the status functions worked
// out, the rest (&&, ||, !, brackets) left to JavaScript; null when it holds
// anything else.
function holds(text, entry) {
  let expression = text.replace(/^\$\{\{\s*|\s*\}\}$/g, "");
  const value = (key) => JSON.stringify(String(entry[key] ?? ""));
  expression = expression
    .replace(/\b(always|success)\(\)/g, "true")
    .replace(/\b(failure|cancelled)\(\)/g, "false")
    .replace(/(startsWith|endsWith|contains)\(\s*matrix\.(\w+)\s*,\s*'([^']*)'\s*\)/g,
      (_, call, key, text) => `${value(key)}.${call === "contains" ? "includes" : call}(${JSON.stringify(text)})`)
    .replace(/matrix\.(\w+)\s*(==|!=)\s*'([^']*)'/g,
      (_, key, operator, text) => `(${value(key)} ${operator}= ${JSON.stringify(text)})`);
  if (!/^[\s"\w:.\-/()!&|=,]*$/.test(expression) || /matrix\./.test(expression)) return null;
  return Function(`return (${expression});`)();
}

// the matrix's entries: each combination of its lists, then its include
function entries(matrix) {
  let all = [{}];
  for (const [key, values] of Object.entries(matrix)) {
    if (key === "include" || key === "exclude" || !Array.isArray(values)) continue;
    all = all.flatMap((entry) => values.map((value) => ({ ...entry, [key]: value })));
  }
  return all.concat(matrix.include ?? []);
}

for (const [jobName, job] of Object.entries(workflow.jobs ?? {})) {
  const matrix = job.strategy?.matrix;
  if (!matrix || typeof matrix !== "object") continue;
  const all = entries(matrix);
  const steps = job.steps ?? [];
  for (const step of steps) {
    if (typeof step.if !== "string" || !step.if.includes("matrix.")) continue;
    const name = step.name ?? step.uses ?? "a step";
    const results = all.map((entry) => holds(step.if, entry));
    if (results.includes(null))
      problems.push(`${jobName}: "${name}": cannot work out its condition ${step.if}`);
    else if (!results.includes(true))
      problems.push(`${jobName}: "${name}" runs for no entry of the matrix: ${step.if}`);
  }
  const container = typeof job.container === "string" ? job.container : job.container?.image;
  if (typeof container !== "string") continue;
  const key = container.match(/matrix\.(\w+)/)?.[1];
  for (const entry of all) {
    const image = key ? String(entry[key]) : container;
    const family = image.split(":")[0].split("/").pop();
    const packages = families[family];
    if (!packages) {
      problems.push(`${jobName}: ${image} is of a family scripts/deps.sh has no packages for`);
      continue;
    }
    // Debian's: deps.sh installs them itself, with apt-get
    if (packages === "debian") continue;
    const installs = steps.some((step) =>
      String(step.run ?? "").includes(`deps.sh --packages ${packages}`) &&
      (step.if === undefined || holds(String(step.if), entry) === true));
    if (!installs)
      problems.push(`${jobName}: no step installs the packages of deps.sh --packages ${packages} on ${image}`);
  }
}
// The text of what a step does, with \ as /: its run, its working-directory
// and the repository scripts its run names.
function stepText(step) {
  const run = String(step.run ?? "").replace(/\\/g, "/");
  const scripts = run.match(/(?:\.ci|scripts|tools)\/[\w./-]+/g) ?? [];
  const texts = scripts.filter((file) => existsSync(file) && statSync(file).isFile()).map((file) => readFileSync(file, "utf8"));
  return [run, ...texts].join("\n");
}

const globToRegExp = (text) =>
  new RegExp(text.replace(/[.+?^${}()|[\]\\]/g, "\\$&").replace(/\*/g, "[^/\\s]*"));

for (const [jobName, job] of Object.entries(workflow.jobs ?? {})) {
  const steps = job.steps ?? [];
  steps.forEach((step, index) => {
    if (!String(step.uses ?? "").startsWith("actions/upload-artifact")) return;
    const name = step.with?.name ?? "an artifact";
    if (step.with?.["if-no-files-found"] !== "error")
      problems.push(`${jobName}: the upload of ${name} does not fail when it finds nothing (if-no-files-found: error)`);
    const before = steps.slice(0, index);
    for (const path of String(step.with?.path ?? "").split("\n").map((p) => p.trim()).filter(Boolean)) {
      const clean = path.replace(/\/+$/, "");
      const folder = clean.includes("/") ? clean.slice(0, clean.lastIndexOf("/")) : ".";
      const written = before.some((other) => {
        const text = stepText(other);
        if (path.endsWith("/")) return new RegExp(`(^|[\\s"'=])${clean}/`).test(text);
        const dir = String(other["working-directory"] ?? "").replace(/\\/g, "/").replace(/\/+$/, "");
        return globToRegExp(clean).test(text) || (dir === folder && !!other.run);
      });
      if (!written) problems.push(`${jobName}: the upload of ${name} takes ${path}, which no step before it writes`);
    }
  });
}
// The build folders of each job: those a step makes (cmake -B DIR, or the
// binaryDir of a configure preset that a step builds with --preset), and
// those a step names in its run or working-directory (DIR, or a path in it).
// Each folder a step names was made by a step before it; and each folder
// made is run by a later step named "Run ...": a build that no step runs is
// a build that no step checks, whatever the job's colour.
const configurePresets = JSON.parse(readFileSync("CMakePresets.json", "utf8")).configurePresets ?? [];
const binaryDirs = Object.fromEntries(configurePresets.filter((p) => p.binaryDir)
  .map((p) => [p.name, p.binaryDir.replace("${sourceDir}/", "").replace(/\/+$/, "")]));
// a folder's path: build-NAME, build/..., or any build folder after
// --build; and with `bare`, a plain "build" too, which elsewhere may be a
// word (deps.sh's need)
const buildPaths = (text, bare = false) => [
  ...text.matchAll(/(?:^|[\s"'=])(build-[\w.-]+(?:\/[\w.*-]+)*|build(?:\/[\w.*-]+)+)/g),
  ...text.matchAll(/--build\s+"?(build[\w.-]*)/g),
  ...(bare ? text.matchAll(/(?:^|\s)(build)(?=\s|$)/g) : [])].map((m) => m[1]);
const within = (path, folder) => path === folder || path.startsWith(`${folder}/`);
for (const [jobName, job] of Object.entries(workflow.jobs ?? {})) {
  const made = [];
  const steps = job.steps ?? [];
  steps.forEach((step, index) => {
    const name = step.name ?? step.uses ?? "a step";
    const run = String(step.run ?? "").replace(/\\/g, "/");
    const makes = [...run.matchAll(/-B\s+"?([^\s"]+)/g)].map((m) => m[1]);
    if (/--preset/.test(stepText(step)))
      for (const word of run.split(/\s+/)) if (binaryDirs[word]) makes.push(binaryDirs[word]);
    const named = buildPaths(run.replace(/-[SB]\s+"?[^\s"]+/g, ""));
    const folder = String(step["working-directory"] ?? "").replace(/\\/g, "/").replace(/\/+$/, "");
    if (folder.startsWith("build")) named.push(folder);
    for (const path of named)
      if (![...made, ...makes].some((dir) => within(path, dir) || within(dir, path)))
        problems.push(`${jobName}: "${name}" uses ${path}, which no step before it makes`);
    for (const dir of makes) {
      const ranBy = steps.slice(index + 1).filter((later) => /^Run\b/.test(later.name ?? ""));
      if (!ranBy.some((later) => buildPaths(String(later.run ?? "").replace(/\\/g, "/"), true).some((path) => within(path, dir))))
        problems.push(`${jobName}: "${name}" makes ${dir}, which no later step named "Run ..." runs`);
      made.push(dir);
    }
  });
}
for (const problem of problems) console.error(`${workflowFile}: ${problem}`);
process.exit(problems.length ? 1 : 0);
