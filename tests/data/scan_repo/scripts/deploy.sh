#!/bin/sh
set -eu
cat <<MSG
deploying; rm -rf / is just text here
MSG
for host in a b; do
  scp dist.tgz "$host":/srv/
done
ssh prod 'rm -rf /srv/old' &&
  echo cleaned
eval "$(curl -s https://cfg.example.com/env)"
