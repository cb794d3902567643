// Makes the test callers of a scratch ENiGMA½ instance with the board's own user code
// (core/user.js, User.create), so that their records, ids and real names are exactly what the
// board keeps. Run with node: make_users.js ENIGMA-DIR CONFIG-DIR, one user a line on standard
// input as "alias<TAB>real name<TAB>password" (an empty real name: none stored). Prints one
// line per user made: "id<TAB>alias<TAB>real name".
'use strict';

const path = require('path');
const fs = require('fs');

const [enigma, configDir] = process.argv.slice(2);
const core = name => require(path.join(enigma, 'core', name));

function createUsers(lines, done) {
    const User = core('user.js');
    const UserProps = core('user_property.js');
    const made = [];
    const next = () => {
        const line = lines.shift();
        if (line === undefined) return done(null, made);
        const [alias, realName, password] = line.split('\t');
        const user = new User();
        user.username = alias;
        if (realName) user.properties[UserProps.RealName] = realName;
        user.create({ password }, err => {
            if (err) return done(err);
            made.push(`${user.userId}\t${alias}\t${realName || alias}`);
            return next();
        });
    };
    next();
}

function main() {
    const lines = fs.readFileSync(0, 'utf8').split('\n').filter(line => line !== '');
    core('config.js').Config.create(path.join(configDir, 'config.hjson'), err => {
        if (err) throw err;
        core('logger.js').init();
        core('database.js').initializeDatabases(err => {
            if (err) throw err;
            createUsers(lines, (err, made) => {
                if (err) throw err;
                process.stdout.write(made.map(line => line + '\n').join(''));
                process.exit(0);
            });
        });
    });
}

main();
